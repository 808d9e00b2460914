/*
 * Gives the settings tests a disk and an environment of their own and puts both back when a scope
 * ends. The folder and environment classes do their work in constructor and destructor, so a
 * variable that points into a folder should be declared after it and is then restored first. The
 * byte helpers use binary mode so that line ends reach the tests unchanged. Folder links are tried
 * as symbolic links first, and on Windows a junction written by hand is the fallback.
 */
#include "tests/editor/temp_settings.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ktr::test {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // The counter separates folders made within one clock tick, while the process id separates
    // test programs running side by side.
    static std::atomic<int> counter{0};
#ifdef _WIN32
    const auto process = static_cast<long long>(GetCurrentProcessId());
#else
    const auto process = static_cast<long long>(getpid());
#endif
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("ktr-editor-" + std::to_string(process) + "-" + std::to_string(stamp) + "-" +
             std::to_string(counter++));
    fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the program.
    std::error_code error;
    fs::remove_all(path_, error);
}

#ifdef _WIN32
ScopedEnvironment::ScopedEnvironment(const char* name, const fs::path* value)
    : name_(fs::path(name).native())
{
    // 32767 characters is the limit for a Windows variable, so one more leaves room for the
    // terminator. The buffer is static to spare the stack and is shared, so two threads must not
    // construct at once.
    static wchar_t buffer[32768];
    // A length of 0 means either an empty or a missing variable, and only the error code tells
    // them apart. Clearing it first keeps an older error from being taken for this call's answer.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        old_ = std::wstring(buffer, n);
    // A null value deletes the variable, and the destructor relies on the same rule when there was
    // no old value.
    SetEnvironmentVariableW(name_.c_str(), value != nullptr ? value->c_str() : nullptr);
}

ScopedEnvironment::~ScopedEnvironment()
{
    SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr);
}
#else
ScopedEnvironment::ScopedEnvironment(const char* name, const fs::path* value) : name_(name)
{
    // The old value is copied before the variable changes, because setenv and unsetenv may
    // invalidate the pointer from getenv.
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value != nullptr)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}
#endif

std::optional<std::string> readBytes(const fs::path& file)
{
    // A file that cannot be opened gives no value, while an empty one gives an empty string.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#ifdef _WIN32
namespace {

// The mount-point form of the reparse data (not in the user-mode headers).
struct MountPointReparseBuffer {
    DWORD reparseTag;
    WORD reparseDataLength;
    WORD reserved;
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    WCHAR pathBuffer[1024];
};

// The link starts as an empty folder, which is then given reparse data that names the target.
bool makeJunction(const fs::path& target, const fs::path& link)
{
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // A junction stores an absolute path in the NT namespace, which is what the prefix marks.
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    MountPointReparseBuffer buffer{};
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    // Two characters are kept free for the terminators of the two names.
    if (substitute.size() + 2 > 1024)
        return false;
    buffer.reparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteNameOffset = 0;
    buffer.substituteNameLength = substituteBytes;
    // The print name is empty but still needs a valid offset, just past the first name's
    // terminator.
    buffer.printNameOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));
    buffer.printNameLength = 0;
    std::copy(substitute.begin(), substitute.end(), buffer.pathBuffer);
    // The 8 bytes are the four offset and length fields. A first name of 10 characters gives 8 +
    // 20 + 4 = 32.
    buffer.reparseDataLength = static_cast<WORD>(8 + substituteBytes + 2 * sizeof(WCHAR));
    // Opening a folder needs the backup flag, and the reparse flag addresses the link itself, not
    // its target.
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    // The stored length leaves out the tag, length and reserved fields, so their 8 bytes are added
    // here: 40 in the example above.
    const BOOL ok = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer, buffer.reparseDataLength + 8,
                                    nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return ok && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace
#endif

bool makeDirectoryLink(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
#ifdef _WIN32
    // The attributes of the name decide, not the error code: it must exist and be a reparse point.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return true;
    // Anything left under the name must go, since creating the junction's folder fails if the name
    // is taken.
    fs::remove(link, error);
    return makeJunction(target, link);
#else
    return !error;
#endif
}

} // namespace ktr::test
