// Finding, carrying over and creating the settings folder.
#include "editor/settings_folder.h"

#include "editor/settings_file.h"
#include "tests/editor/temp_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace ktr::ui {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::ScopedEnvironment;
using test::TempFolder;
using test::writeBytes;

// Relative paths and their bytes of every file below a folder.
std::set<std::pair<std::string, std::string>> filesBelow(const fs::path& root)
{
    // A set makes two folders comparable whatever order the iterator visits them in. Folders
    // without files leave no trace in it.
    std::set<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.emplace(fs::relative(entry.path(), root).generic_string(), readBytes(entry.path()).value());
    // Paths are relative and use forward slashes, so the lists from the older and the new place
    // compare directly.
    return files;
}

// Both candidate places lie below a fresh base folder, so the user's real settings are never
// touched.
struct SettingsFolderTest : ::testing::Test {
    TempFolder base;
    // This member needs the path of base and so follows it. Destruction runs in reverse, so the
    // variable is restored before the folder is removed.
    ScopedEnvironment appData{"APPDATA", &base.path()};
    fs::path older = base.path() / "VQ" / "Tessaloom VQ";
    fs::path folder = base.path() / "VQ" / "TessaloomVQ";

    void makeOlderFolder()
    {
        // Only the older folder is made, along with its parent. The new one stays absent, which is
        // the condition for carrying anything over.
        fs::create_directories(older / "Presets");
        writeBytes(older / "settings.ini", "[Window]\r\nHeight=700\r\n");
        writeBytes(older / "Presets" / "Shellac.tqpreset", "TessaloomVQ preset 4\n");
    }
};

TEST_F(SettingsFolderTest, IsCreatedBelowAppData)
{
    // Asking for the path also creates the folder, so the check on the next line needs no further
    // call.
    EXPECT_EQ(settingsFolder(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(settingsFile(), folder / "settings.ini");
}

TEST_F(SettingsFolderTest, TheOlderFolderIsMovedOnFirstAccess)
{
    makeOlderFolder();
    // The list must be taken now, because the older folder is gone after the move.
    const auto files = filesBelow(older);
    // Reading the height is the first access, and it triggers the move before the file is opened.
    // 700 can come only from the older file.
    EXPECT_EQ(readStoredHeight(), 700);
    EXPECT_EQ(filesBelow(folder), files);
    EXPECT_FALSE(fs::exists(older));
}

TEST_F(SettingsFolderTest, WhenTheRenameFailsTheOlderFolderIsCopied)
{
    makeOlderFolder();
    const auto files = filesBelow(older);
    // Returning false reports a failed rename without needing a disk that refuses one.
    const auto failingRename = [](const fs::path&, const fs::path&) { return false; };
    EXPECT_EQ(settingsFolder(failingRename), folder);
    EXPECT_EQ(filesBelow(folder), files);
    // The copy leaves its source complete, unlike the rename.
    EXPECT_EQ(filesBelow(older), files);
}

TEST_F(SettingsFolderTest, AnExistingFolderIsKeptAndTheOlderOneLeftAlone)
{
    makeOlderFolder();
    fs::create_directories(folder);
    // The two heights differ, so 900 shows that the new folder's file was read and not overwritten
    // with the older 700.
    writeBytes(folder / "settings.ini", "[Window]\r\nHeight=900\r\n");
    EXPECT_EQ(readStoredHeight(), 900);
    EXPECT_TRUE(fs::exists(older / "settings.ini"));
}

TEST_F(SettingsFolderTest, TheCopyDoesNotFollowLinks)
{
    makeOlderFolder();
    // A link back up the tree would make a naive copy recurse without end.
    if (!test::makeDirectoryLink(base.path(), older / "loop"))
        GTEST_SKIP() << "this system makes no links to folders";
    const auto failingRename = [](const fs::path&, const fs::path&) { return false; };
    // The link leads to the base folder, which also holds the copy's destination. Following it
    // would keep finding new folders to copy.
    settingsFolder(failingRename);
    EXPECT_TRUE(fs::exists(folder / "settings.ini"));
    // The link is left out altogether, neither followed nor made again.
    EXPECT_FALSE(fs::exists(folder / "loop"));
}

TEST_F(SettingsFolderTest, AnOlderFolderThatIsALinkIsNotCarriedOver)
{
    TempFolder elsewhere;
    writeBytes(elsewhere.path() / "settings.ini", "[Window]\r\nHeight=700\r\n");
    // Only the parent is made, because the link itself has to take the older folder's name.
    fs::create_directories(older.parent_path());
    if (!test::makeDirectoryLink(elsewhere.path(), older))
        GTEST_SKIP() << "this system makes no links to folders";
    // A result of 700 would mean that the link was followed or moved. Zero shows that the new
    // folder started empty.
    EXPECT_EQ(readStoredHeight(), 0);
    EXPECT_TRUE(fs::exists(elsewhere.path() / "settings.ini"));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(SettingsFolder, WithoutAppDataItLiesBelowTheCurrentFolder)
{
    TempFolder work;
    ScopedEnvironment appData("APPDATA", nullptr);
#ifndef _WIN32
    // Linux has its own per-user folders first; without them "." remains.
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment home("HOME", nullptr);
#endif
    // The current folder belongs to the whole process, so it has to be put back for later tests
    // and before work is removed. The checks between are EXPECT, which lets the function run on to
    // that line.
    const fs::path previous = fs::current_path();
    fs::current_path(work.path());
    // The path stays relative, so it points elsewhere once the current folder changes.
    EXPECT_EQ(settingsFolder(), fs::path(".") / "VQ" / "TessaloomVQ");
    EXPECT_TRUE(fs::is_directory(work.path() / "VQ" / "TessaloomVQ"));
    fs::current_path(previous);
}

#ifndef _WIN32
TEST(SettingsFolder, OnLinuxTheXdgFolderComesBeforeHome)
{
    TempFolder config;
    TempFolder home;
    ScopedEnvironment appData("APPDATA", nullptr);
    ScopedEnvironment homeVariable("HOME", &home.path());
    {
        // The inner scope ends this setting before the variable is given its second value.
        ScopedEnvironment configVariable("XDG_CONFIG_HOME", &config.path());
        EXPECT_EQ(settingsFolder(), config.path() / "VQ" / "TessaloomVQ");
    }
    // An empty path sets the variable to an empty string instead of unsetting it. An empty value
    // must count as none, so the search moves on to HOME.
    const fs::path empty;
    ScopedEnvironment emptyConfig("XDG_CONFIG_HOME", &empty);
    EXPECT_EQ(settingsFolder(), home.path() / ".config" / "VQ" / "TessaloomVQ");
}
#endif

TEST(SettingsFolder, AnAppDataOutsideTheAnsiCodePageWorks)
{
    TempFolder root;
    // "Åsa" and U+1F600, which no narrow Windows code page holds.
    const fs::path profile = root.path() / fs::path(u8"\u00c5sa \U0001F600");
    fs::create_directories(profile);
    ScopedEnvironment appData("APPDATA", &profile);
    // The write and the read below both go through the non-ASCII path, so a lossy conversion in
    // either would show.
    storeHeight(720);
    EXPECT_EQ(readStoredHeight(), 720);
    EXPECT_EQ(readBytes(profile / "VQ" / "TessaloomVQ" / "settings.ini"), "[Window]\r\nHeight=720\r\n");
    // The profile part is cut off by its UTF-8 byte length, which leaves the tail to compare.
    // make_preferred turns the slashes into the system's own separators.
    EXPECT_EQ(pathToUtf8(settingsFolder()).substr(pathToUtf8(profile).size()),
              pathToUtf8(fs::path("/VQ/TessaloomVQ").make_preferred()));
}

} // namespace
} // namespace ktr::ui
