// Preset names and the preset menu: cleaning, folding, sorting, listing, the
// menu's rows and choices, deleting and going back to the defaults.
#include "tests/editor/model_fixture.h"

#include "editor/preset_files.h"
#include "editor/preset_names.h"
#include "editor/settings_folder.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ktr::ui {
namespace {

namespace fs = std::filesystem;
using Steinberg::Vst::ParamID;

// Each row pairs typed text with the name that may be stored. "  my:preset?.. " loses its outer
// spaces and trailing dots, and ':' and '?' become '_', giving "my_preset_". A leading dot stays,
// but a name of dots alone ends up empty, so callers must expect an empty result.
TEST(PresetNames, Sanitizing)
{
    struct Case {
        const char* typed;
        const char* name;
    };
    // Device names match in either case and get their '_' at the end of the stem, before an
    // extension or a space: "con.old" gives "con_.old" and "Aux .x" gives "Aux_ .x". A superscript
    // one counts as a port digit, a superscript four does not, and longer words such as "COM10"
    // and "CONSOLE" pass unchanged.
    const Case cases[] = {
        {"  my:preset?.. ", "my_preset_"},
        {"...", ""},
        {"a/b\\c", "a_b_c"},
        {"  .x", ".x"},
        {"t\x01*\"<>|", "t______"},
        {"NUL", "NUL_"},
        {"con.old", "con_.old"},
        {"COM1", "COM1_"},
        {"lpt\u00b9", "lpt\u00b9_"},
        {"CONIN$", "CONIN$_"},
        {"conout$.txt", "conout$_.txt"},
        {"Aux .x", "Aux_ .x"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"LPT\u2074", "LPT\u2074"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizePresetName(utf8ToUtf32(c.typed)), c.name) << c.typed;
    // The limit counts code points, not bytes: 60 of the 70 letters remain, which is 120 bytes in
    // UTF-8.
    EXPECT_EQ(sanitizePresetName(std::u32string(70, U'\u00e9')), utf32ToUtf8(std::u32string(60, U'\u00e9')));
    // The added '_' counts towards the 60. Of the 62 typed characters, "NUL_." takes five places,
    // so 55 of the 58 x remain.
    EXPECT_EQ(sanitizePresetName(U"NUL." + std::u32string(58, U'x')), std::string("NUL_.").append(55, 'x'));
    // What the cut at 60 leaves is cleaned again: a device name, a trailing space or dot.
    EXPECT_EQ(sanitizePresetName(U" cON" + std::u32string(57, U' ') + U"oise"), "cON_");
    // The cut drops the x and leaves 58 letters, a space and a dot. Both trailing characters then
    // go as well, so the result is shorter than 60.
    EXPECT_EQ(sanitizePresetName(std::u32string(58, U'a') + U" ." + U"x"), std::string(58, 'a'));
}

TEST(PresetNames, FoldingSortingAndEquality)
{
    std::vector<std::string> names = {"apple", "Banana", "\u00c4pfel", "zebra", "\u00e1bc"};
    sortPresetNames(names);
    // The order is by folded code point, not by the rules of a language. Both accented names come
    // after "zebra", and U+00E1 comes before U+00E4, the folded form of the capital U+00C4.
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "zebra", "\u00e1bc", "\u00c4pfel"}));
    struct Case {
        const char* a;
        const char* b;
        bool equal, less;
    };
    // Equality and order must agree: a pair that is equal is less in neither direction. Folding
    // stays within Latin-1, so U+00FF and its capital U+0178 remain different. The signs U+00D7
    // and U+00F7 lie 0x20 apart like a letter pair but are not folded together.
    const Case cases[] = {
        {"Mix", "mix", true, false},           {"Mix", "mixer", false, true},
        {"mixer", "Mix", false, false},        {"\u00ff", "\u0178", false, true},
        {"\u00c9", "\u00e9", true, false},     {"\u00d7", "\u00f7", false, true},
        {"", "a", false, true},                {"B", "a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presetNamesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(presetNameLess(c.a, c.b), c.less) << c.a << " " << c.b;
    }
    // U+00DE is the last capital of the Latin-1 block, 0x20 below its small letter. The next two
    // inputs lie just past that range and past the block, and come back unchanged.
    EXPECT_EQ(latin1Lower(U'\u00de'), U'\u00fe');
    EXPECT_EQ(latin1Lower(U'\u00df'), U'\u00df');
    EXPECT_EQ(latin1Lower(U'\u0100'), U'\u0100');
}

struct PresetMenu : test::PresetFixture {
    // The file is empty because listing goes by name alone. A test that loads a preset has to
    // write real contents.
    void file(const std::string& name) { test::writeBytes(presets / utf8ToPath(name), ""); }
};

TEST_F(PresetMenu, ListingKeepsPresetFilesOnly)
{
    // The extension matches in either case and must be the whole ending. A bare ".tqpreset" has no
    // name in front of it and is left out.
    for (const char* name : {"B.tqpreset", "a.TqPreset", "c.txt", ".tqpreset", "x.tqpreset.tmp", "e.tqpresets"})
        file(name);
    // A folder with a fitting name must not show up as a preset.
    fs::create_directories(presets / "d.tqpreset");
    EXPECT_EQ(listPresets(), (std::vector<std::string>{"a", "B"}));

    fs::remove_all(presets);
    EXPECT_TRUE(listPresets().empty()); // the folder is made again, empty
    EXPECT_TRUE(fs::is_directory(presets));
}

TEST_F(PresetMenu, RowsAndChoices)
{
    ui->showPresetMenu();
    // The five rows are the defaults, a separator, the placeholder, a separator and the folder
    // row. The placeholder takes the place of the names and cannot be chosen.
    ASSERT_EQ(ui->menu.items.size(), 5u);
    EXPECT_EQ(ui->menu.items[2].label, "(no saved presets)");
    EXPECT_FALSE(ui->menu.items[2].enabled);
    EXPECT_EQ(ui->menu.x, 62);
    EXPECT_EQ(ui->menu.y, 73);
    EXPECT_EQ(ui->menu.width, 276);

    // Counting from 1000 keeps the numbers four digits wide, so name order is also number order.
    // 901 files are one more than the menu shows.
    for (int i = 0; i < 901; ++i)
        file(std::string("p").append(std::to_string(1000 + i)).append(".tqpreset"));
    // The capital P differs from the file's name, yet row 3 is checked below, so the current
    // preset is found by folded comparison.
    controller->currentPresetName = u"P1001";
    ui->showPresetMenu();
    // 900 names plus two fixed rows and two separators make 904. The last name, p1900, gets no
    // row.
    ASSERT_EQ(ui->menu.items.size(), 904u);
    EXPECT_EQ(ui->menu.items[0].label, "Default settings");
    EXPECT_TRUE(ui->menu.items[1].separator);
    EXPECT_EQ(ui->menu.items[2].label, "p1000");
    // Name rows are numbered from 100 in list order, which keeps them apart from the small ids of
    // the fixed rows.
    EXPECT_EQ(ui->menu.items[2].id, 100);
    EXPECT_FALSE(ui->menu.items[2].checked);
    EXPECT_TRUE(ui->menu.items[3].checked);
    EXPECT_EQ(ui->menu.items[901].label, "p1899");
    EXPECT_TRUE(ui->menu.items[902].separator);
    EXPECT_EQ(ui->menu.items[903].label, "Open preset folder");
    // The stored list is not cut with the rows, so its size must not be used as the row count.
    EXPECT_EQ(ui->presetNames.size(), 901u);
    // Rows: "Default settings" at y 77, the separator, then names at 110, 134, ...
    EXPECT_EQ(ui->menuItemAt(100, 110), 2);
    // A name row is 24 pixels high: 110 to 133 belong to row 2, and 134 starts row 3.
    EXPECT_EQ(ui->menuItemAt(100, 133), 2);
    EXPECT_EQ(ui->menuItemAt(100, 134), 3);
    // So many rows cannot fit, so the menu stops 4 pixels above the bottom of the 600-pixel
    // window, at a height of 523.
    EXPECT_EQ(ui->menu.height, 600 - 4 - 73);

    // This file gets real contents so that loading it shows in a parameter. The press at y 160
    // falls in the third name row, which covers 158 to 181.
    test::writeBytes(presets / "p1002.tqpreset", "TessaloomVQ preset 4\nDeClick Threshold=0.25\n");
    ui->onMouseDown(100, 160, false);
    EXPECT_EQ(value(10), 0.25);
    EXPECT_EQ(controller->currentPresetName, u"p1002");

    ui->onPresetMenuChosen(100 + 901); // beyond the list: nothing
    // Id 3 matches no row either, so the loaded preset stays current.
    ui->onPresetMenuChosen(3);
    EXPECT_EQ(controller->currentPresetName, u"p1002");
    ui->onPresetMenuChosen(2);
    EXPECT_EQ(host.opened, std::vector<std::string>{pathToUtf8(presetFolder())});
}

TEST_F(PresetMenu, DefaultSettingsKeepBypassAndInvertOutput)
{
    controller->currentPresetName = u"Mine";
    controller->presetSnapshotValid = true;
    set(10, 0.9);
    set(6, 1);
    set(5, 1);
    set(1, 0.5);
    ui->showPresetMenu();
    // The first Down moves onto row 0, and Return then chooses it.
    ui->onKey(10, 0);
    ui->onKey(1, 0); // "Default settings"
    EXPECT_EQ(value(10), 0.5);
    EXPECT_EQ(value(6), 1.0);
    EXPECT_EQ(value(5), 1.0);
    EXPECT_EQ(value(1), 0.5);
    EXPECT_TRUE(controller->currentPresetName.empty());
    // The snapshot belongs to the preset that was current, so it is dropped together with the
    // name.
    EXPECT_FALSE(controller->presetSnapshotValid);
}

TEST_F(PresetMenu, Deleting)
{
    ui->confirmDeletePreset(); // no current preset: nothing
    EXPECT_FALSE(ui->message.open);

    file("Old 78.tqpreset");
    controller->currentPresetName = u"Old 78";
    controller->presetSnapshotValid = true;
    set(10, 0.9);
    // This only asks. The file stays until the message is answered.
    ui->confirmDeletePreset();
    ASSERT_TRUE(ui->message.open);
    EXPECT_EQ(ui->message.text, "Delete the preset \"Old 78\"? The current settings stay as they are.");
    EXPECT_EQ(ui->message.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    ui->onKey(1, 0); // Return answers Cancel
    EXPECT_TRUE(fs::exists(presets / "Old 78.tqpreset"));
    EXPECT_EQ(controller->currentPresetName, u"Old 78");

    ui->confirmDeletePreset();
    // The press lands on the Delete button of the open message.
    ui->onMouseDown(430, 210, false);
    EXPECT_FALSE(fs::exists(presets / "Old 78.tqpreset"));
    EXPECT_TRUE(controller->currentPresetName.empty());
    EXPECT_FALSE(controller->presetSnapshotValid);
    // Deleting removes the file and the link to it, while the sound settings keep the values they
    // had.
    EXPECT_EQ(value(10), 0.9);

    // The file already gone: the name is cleared all the same.
    controller->currentPresetName = u"Gone";
    ui->confirmDeletePreset();
    ui->onMouseDown(430, 210, false);
    EXPECT_TRUE(controller->currentPresetName.empty());
}

} // namespace
} // namespace ktr::ui
