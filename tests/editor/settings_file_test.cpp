// The settings file, byte for byte: lines, headers and keys as they are read,
// and the whole file as it is rewritten.
#include "editor/settings_file.h"

#include "tests/editor/temp_settings.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <optional>
#include <string>

namespace ktr::ui {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Every test gets its own folder, so files left by one case cannot reach another test.
struct SettingsFileTest : ::testing::Test {
    TempFolder folder;
    // Members are initialised in the order they are declared, so the folder must come before the
    // path built from it.
    fs::path file = folder.path() / "settings.ini";

    // An absent value writes nothing, which leaves the file missing. That is a different start
    // from a file with no bytes.
    void given(const std::optional<std::string>& bytes)
    {
        if (bytes)
            writeBytes(file, *bytes);
    }
};

TEST_F(SettingsFileTest, SetRewritesTheWholeFileWithCrLfLines)
{
    struct Case {
        const char* what;
        std::optional<std::string> before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Lines may end in LF or CRLF when read and are written with CRLF. Only one CR before the LF
    // belongs to the line end, so "x\r\r\n" keeps its inner CR. A missing section is appended
    // after one blank line, unless the file already ends with one. Section and key must match
    // exactly, including case and spaces, or a new line is added beside the near match.
    const Case cases[] = {
        {"no file", std::nullopt, "Window", "Height", "600", "[Window]\r\nHeight=600\r\n"},
        {"section appended after a blank line", "[Info]\nShownVersion=1.9.6", "Window", "Height", "720",
         "[Info]\r\nShownVersion=1.9.6\r\n\r\n[Window]\r\nHeight=720\r\n"},
        {"no second blank line", "[Info]\nX=1\n\n", "Window", "Height", "720",
         "[Info]\r\nX=1\r\n\r\n[Window]\r\nHeight=720\r\n"},
        {"inserted before the next header, after blank lines", "[Window]\r\nA=1\r\n\r\n[Info]\r\nX=2\r\n",
         "Window", "Height", "600", "[Window]\r\nA=1\r\n\r\nHeight=600\r\n[Info]\r\nX=2\r\n"},
        {"inserted at the end of the last section", "[Window]\nA=1", "Window", "Height", "600",
         "[Window]\r\nA=1\r\nHeight=600\r\n"},
        {"replaced in place", "[Info]\nX=1\n[Window]\nHeight=500\nB=2\n", "Window", "Height", "640",
         "[Info]\r\nX=1\r\n[Window]\r\nHeight=640\r\nB=2\r\n"},
        {"only the first of two key lines", "[Window]\nHeight=100\nHeight=700\n", "Window", "Height", "800",
         "[Window]\r\nHeight=800\r\nHeight=700\r\n"},
        {"only the first section of a name", "[Window]\nA=1\n[Info]\n[Window]\nHeight=5\n", "Window",
         "Height", "600", "[Window]\r\nA=1\r\nHeight=600\r\n[Info]\r\n[Window]\r\nHeight=5\r\n"},
        {"header case matters", "[window]\nHeight=500\n", "Window", "Height", "600",
         "[window]\r\nHeight=500\r\n\r\n[Window]\r\nHeight=600\r\n"},
        {"a header with a trailing space matches nothing", "[Window] \nHeight=500\n", "Window", "Height", "600",
         "[Window] \r\nHeight=500\r\n\r\n[Window]\r\nHeight=600\r\n"},
        {"spaces around = are another key", "[Window]\nHeight = 500\n", "Window", "Height", "600",
         "[Window]\r\nHeight = 500\r\nHeight=600\r\n"},
        {"other lines survive byte for byte", "junk\r\n;note\n[Window]\nKey=  sp aced \r\nx\r\r\n\xC3\xA5\n",
         "Info", "ShownVersion", "1.9.7",
         "junk\r\n;note\r\n[Window]\r\nKey=  sp aced \r\nx\r\r\n\xC3\xA5\r\n\r\n[Info]\r\nShownVersion=1.9.7\r\n"},
        {"lines before any header belong to no section", "Height=1\n[Window]\n", "Window", "Height", "2",
         "Height=1\r\n[Window]\r\nHeight=2\r\n"},
    };
    for (const Case& c : cases) {
        // Removing a missing file is no error, so this also works for the first case and gives
        // each row a clean start.
        fs::remove(file);
        given(c.before);
        iniSetIn(file, c.section, c.key, c.value);
        // A missing file shows up as "<missing>", so it cannot pass for an empty one.
        EXPECT_EQ(readBytes(file).value_or("<missing>"), c.after) << c.what;
        // The new contents go through a temporary file beside the target, and a successful write
        // must not leave it behind.
        EXPECT_FALSE(fs::exists(folder.path() / "settings.ini.tmp")) << c.what;
    }
}

// An empty result covers a missing file, a missing key and a key with an empty value, so callers
// cannot tell these apart.
TEST_F(SettingsFileTest, GetReadsTheFirstMatchingKeyLineUntrimmed)
{
    struct Case {
        std::optional<std::string> before;
        const char* key;
        std::string value;
    };
    // The value is whatever follows the first '=', spaces included: "a=b" and " 600 " come back
    // whole. Reading goes on into a later section of the same name, where "9" is found, while
    // writing touches only the first such section. In the last row the extra CR stays part of the
    // header, so the section does not match.
    const Case cases[] = {
        {std::nullopt, "Height", ""},
        {"[Window]\r\nHeight=600\r\n", "Height", "600"},
        {"Height=1\n[Window]\nHeight= 600 ", "Height", " 600 "},
        {"[Window]\nHeight=a=b\n", "Height", "a=b"},
        {"[window]\nHeight=600", "Height", ""},
        {"[Window] \nHeight=600", "Height", ""},
        {"[Window]\nHeight = 600", "Height", ""},
        {"[Window]\nHeight=1\nHeight=2", "Height", "1"},
        {"[Window]\nX=1\n[Other]\nHeight=3\n[Window]\nHeight=9", "Height", "9"},
        {"[Window]\nHeightX=1\nHeight=\n", "Height", ""},
        {"[Window]\r\r\nHeight=5\r\r\n", "Height", ""},
    };
    for (const Case& c : cases) {
        fs::remove(file);
        given(c.before);
        EXPECT_EQ(iniGetIn(file, "Window", c.key), c.value) << c.before.value_or("<no file>");
    }
}

TEST_F(SettingsFileTest, StoredHeightIsTheFirstValidOneInRange)
{
    struct Case {
        std::optional<std::string> before;
        std::int32_t height;
    };
    // 200 and 4000 are both inside the range. A fraction is cut off after a point or a comma, so
    // 612.9 and 612,9 both give 612. A line that is no number or lies out of range is passed over
    // and the search goes on: 150 is skipped and 800 from the later section is used. Zero means
    // that no usable height is stored.
    const Case cases[] = {
        {std::nullopt, 0},
        {"[Window]\r\nHeight=600\r\n", 600},
        {"[Window]\nHeight=150", 0},
        {"[Window]\nHeight=5000", 0},
        {"[Window]\nHeight=612.9", 612},
        {"[Window]\nHeight=612,9", 612},
        {"[Window]\nHeight=200\n", 200},
        {"[Window]\nHeight=4000\n", 4000},
        {"[Window]\nHeight=-300\n", 0},
        {"[Window]\nHeight=abc\nHeight=700", 700},
        {"[Window]\nHeight=150\n[Info]\nHeight=650\n[Window]\nHeight=800", 800},
        {"[Other]\nHeight=700", 0},
        {"Height=700\n", 0},
        {"[Window]\nHeight =700\n", 0},
    };
    for (const Case& c : cases) {
        fs::remove(file);
        given(c.before);
        EXPECT_EQ(readStoredHeightIn(file), c.height) << c.before.value_or("<no file>");
    }
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile)
{
    // The old file has a second section, so a rewrite that lost part of it would show as well.
    const std::string before = "[Window]\r\nHeight=600\r\n[Info]\r\nShownVersion=1.9.6\r\n";
    writeBytes(file, before);
    // A folder under the temporary name blocks the file from being opened for writing.
    fs::create_directory(folder.path() / "settings.ini.tmp");  // the temporary file cannot be made
    iniSetIn(file, "Window", "Height", "720");
    EXPECT_EQ(readBytes(file), before);
    // The blocking folder is not the writer's own file, so cleaning up after the failure must
    // leave it alone.
    EXPECT_TRUE(fs::is_directory(folder.path() / "settings.ini.tmp"));
}

TEST_F(SettingsFileTest, AFileThatExistsButCannotBeReadIsLeftAsItIs)
{
#ifdef _WIN32
    // Another program holds the file open without sharing it.
    const std::string before = "[Info]\r\nShownVersion=1.9.6\r\n";
    writeBytes(file, before);
    // A share mode of 0 makes other attempts to open the file fail until this handle is closed,
    // even from the same process.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // If an unreadable file were taken for a missing one, this call would replace it with a lone
    // [Window] section and lose the [Info] lines.
    iniSetIn(file, "Window", "Height", "720");
    EXPECT_EQ(iniGetIn(file, "Info", "ShownVersion"), "");
    // The handle must be closed first, because readBytes would be refused as well.
    CloseHandle(held);
    EXPECT_EQ(readBytes(file), before);
#else
    // A link whose target is gone: the name exists, its bytes cannot be read.
    fs::create_symlink(folder.path() / "elsewhere.ini", file);
    // fs::exists follows the link and reports false here, so a writer relying on it would take the
    // settings for missing.
    iniSetIn(file, "Window", "Height", "720");
    // is_symlink looks at the name itself. A temporary file renamed over it would have replaced
    // the link.
    EXPECT_TRUE(fs::is_symlink(file));
    // Writing through the link would have created its target.
    EXPECT_FALSE(fs::exists(folder.path() / "elsewhere.ini"));
#endif
    EXPECT_FALSE(fs::exists(folder.path() / "settings.ini.tmp"));
}

} // namespace
} // namespace ktr::ui
