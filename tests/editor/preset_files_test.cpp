// Preset files through the model: the bytes written, the reader's versions,
// older keys, clamps and skipped lines, round trips with the modified mark,
// names that must not leave the preset folder, and the replacing save.
#include "tests/editor/model_fixture.h"

#include "editor/preset_files.h"
#include "editor/preset_names.h"
#include "editor/settings_folder.h"
#include "text/text_encoding.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ktr::ui {
namespace {

namespace fs = std::filesystem;
using Steinberg::Vst::ParamID;

// Checks how presets travel between the parameters and files: savePreset writes them as lines of
// key and value, loadPreset reads these and older forms back, and a snapshot in the controller
// decides whether the current values count as modified. Tests write files directly when they need
// odd contents and otherwise use savePreset or the window's field, buttons and dialogs. Parameters
// 1, 5 and 6 stay out of presets, so neither a load nor the modified mark may touch them. A save
// goes through a temporary file next to the target, which keeps the old preset whole if writing
// fails.
struct PresetFiles : test::PresetFixture {
    void writePreset(const std::string& name, const std::string& bytes)
    {
        test::writeBytes(presets / utf8ToPath(name + ".tqpreset"), bytes);
    }
    // Every file below the settings folder's parent, as relative paths.
    std::vector<std::string> filesEverywhere() const
    {
        std::vector<std::string> files;
        // Directories are left out, so those a test creates along the way do not change the list.
        for (const auto& entry : fs::recursive_directory_iterator(appData.path()))
            if (entry.is_regular_file())
                files.push_back(pathToUtf8(fs::relative(entry.path(), appData.path())));
        // Directory iteration has no defined order, and the lists are compared element by element.
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(PresetFiles, TheDefaultPresetsBytes)
{
    ui->savePreset("Default", true);
    const auto bytes = test::readBytes(presets / "Default.tqpreset");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 661u);
    // One line end for the header and one for each of the 26 values.
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 27);
    EXPECT_EQ(bytes->find('\r'), std::string::npos);
    // rfind with position 0 can match only at the start, which makes it a prefix test: 0 if the
    // file begins with the text, npos if not.
    EXPECT_EQ(bytes->rfind("TessaloomVQ preset 4\nDeClick Threshold", 0), std::string::npos);
    EXPECT_EQ(bytes->rfind("TessaloomVQ preset 4\nDeCrackle Threshold=0.5\nDeCrackle Click Size=0.6551724138\n"
                           "Noise Level=0.5\n",
                           0),
              0u);
    EXPECT_EQ(bytes->find("Bypass"), std::string::npos);
    EXPECT_EQ(bytes->find("Invert"), std::string::npos);
    EXPECT_EQ(bytes->find("Click Type"), std::string::npos);
    // Id 28 still has a key; the id after it yields an empty string.
    EXPECT_EQ(presetKeyFor(*controller, 28), "Noise Reduction Low-pass");
    EXPECT_EQ(presetKeyFor(*controller, 29), "");
}

TEST_F(PresetFiles, Reader)
{
    struct Case {
        const char* what;
        std::string bytes;
        int id;
        double before, after;
    };
    // The value before a load differs from the one expected after it, so a parameter the reader
    // missed is noticed. Files of versions 1 and 3 are converted, turning a transients value of
    // 0.1 into 0.4, while version 4 keeps 0.1. A number that overflows is passed over and a later
    // line may supply the value, whereas 0.2x counts as 0.2 and ends the search.
    const Case cases[] = {
        {"older header and key, version 2 gains", "Tessaloom VQ preset 2\nNoise Mitigation Content=0.75\n", 17, 0.9, 0.5},
        {"no header: version 1", "Noise Reduction Treble Recovery=0.8\nDeClick Transients=0.1\n", 23, 0.9, 0.4},
        {"no header: version 1, transients", "Noise Reduction Treble Recovery=0.8\nDeClick Transients=0.1\n", 15, 0.9,
         0.4},
        {"version 4 keeps", "TessaloomVQ preset 4\nDeClick Transients=0.1\n", 15, 0.9, 0.1},
        {"a huge version is 4", "TessaloomVQ preset 1e99\nDeClick Transients=0.1\n", 15, 0.9, 0.1},
        {"a version below 1 is 1", "TessaloomVQ preset -7\nDeClick Transients=0.1\n", 15, 0.9, 0.4},
        {"version 3.9 truncates to 3", "TessaloomVQ preset 3.9\nDeClick Transients=0.1\n", 15, 0.9, 0.4},
        {"clamped high", "TessaloomVQ preset 4\nDeClick Threshold=1.5", 10, 0.2, 1},
        {"clamped low", "TessaloomVQ preset 4\nDeClick Threshold=-2\n", 10, 0.2, 0},
        {"no number: default", "TessaloomVQ preset 4\nDeClick Threshold=abc\n", 10, 0.2, 0.5},
        {"comma", "TessaloomVQ preset 4\r\nDeClick Threshold=0,25\r\n", 10, 0.2, 0.25},
        {"spaces are part of the key", "TessaloomVQ preset 4\nDeClick Threshold = 0.3\n", 10, 0.2, 0.5},
        {"first line wins", "TessaloomVQ preset 4\nDeClick Threshold=0.2x\nDeClick Threshold=0.9\n", 10, 0.7, 0.2},
        {"zero with a huge exponent is zero", "TessaloomVQ preset 4\nDeClick Threshold=0e999\nDeClick Threshold=0.3\n",
         10, 0.7, 0.0},
        {"overflow to infinity is skipped", "TessaloomVQ preset 4\nDeClick Threshold=1e999\nDeClick Threshold=0.3\n", 10,
         0.7, 0.3},
        {"older smoothing key", "TessaloomVQ preset 4\nNoise Mitigation Artifact Mitigation=0.3\n", 22, 0.9, 0.3},
        {"older weighing key", "TessaloomVQ preset 4\nNoise Mitigation Tonality-Noise Shift=0.7\n", 21, 0.1, 0.7},
        {"missing: default, no count rule", "TessaloomVQ preset 1\n", 9, 0.0, 1.0},
        {"empty file: default", "", 28, 0.2, 1.0},
        {"migration only for found values", "", 23, 0.9, 0.0},
    };
    for (const Case& c : cases) {
        set(c.id, c.before);
        set(1, 0.5);
        set(5, 1);
        set(6, 1);
        // The leading newline closes a last line that has none. The three extra keys ask for 0 on
        // parameters that presets do not carry, and the checks on 1, 5 and 6 show that the reader
        // ignores them. An empty case thus still has these lines, but no header.
        writePreset("P", c.bytes + "\nBypass=0\nInvert Output=0\nClick Type=0\n");
        ui->loadPreset("P");
        EXPECT_NEAR(value(c.id), c.after, 1e-12) << c.what;
        EXPECT_EQ(value(1), 0.5) << c.what;
        EXPECT_EQ(value(5), 1.0) << c.what;
        EXPECT_EQ(value(6), 1.0) << c.what;
        EXPECT_EQ(controller->currentPresetName, u"P");
        EXPECT_FALSE(ui->isPresetModified()) << c.what;
    }
    // Without a usable number the version falls back to 1, the same as for a file without a
    // header.
    EXPECT_EQ(presetFileVersion("TessaloomVQ preset nan"), 1);
    EXPECT_EQ(presetFileVersion("TessaloomVQ preset"), 1);

    // A missing file changes nothing and says nothing.
    controller->currentPresetName = u"Q";
    set(10, 0.3);
    ui->loadPreset("Gone");
    EXPECT_EQ(value(10), 0.3);
    EXPECT_EQ(controller->currentPresetName, u"Q");
    EXPECT_FALSE(ui->message.open);
}

TEST_F(PresetFiles, RoundTripsAndTheModifiedMark)
{
    set(10, 0.123456789012);
    set(17, 1.0 / 3.0);
    set(6, 1);
    // The live value has more digits than the file keeps, yet the mark must be clear right after
    // saving.
    ui->savePreset("Trip", true);
    EXPECT_EQ(controller->currentPresetName, u"Trip");
    EXPECT_FALSE(ui->isPresetModified());
    set(10, 0.9);
    set(17, 0.9);
    ui->loadPreset("Trip");
    // The file holds ten decimals, so 0.123456789012 comes back as 0.1234567890. The tolerance is
    // far below the 1.2e-11 lost, so the check also proves the rounding.
    EXPECT_NEAR(value(10), 0.1234567890, 1e-15);
    EXPECT_NEAR(value(17), 0.3333333333, 1e-15);
    EXPECT_FALSE(ui->isPresetModified());

    struct Case {
        int id;
        double move;
        bool modified;
    };
    // The threshold lies between 5e-8 and 2e-7. Parameter 28 moves down because it stands at 1,
    // the top of its range. Parameters 1, 5 and 6 do not count, however far they move.
    const Case cases[] = {{10, 2e-7, true}, {10, -2e-7, true}, {10, 5e-8, false}, {6, -1, false},
                          {5, 1, false},    {1, 0.5, false},   {28, -2e-7, true}};
    for (const Case& c : cases) {
        // Kept so that exactly this value can be put back and the moves do not add up from case to
        // case.
        const double old = value(c.id);
        set(c.id, old + c.move);
        EXPECT_EQ(ui->isPresetModified(), c.modified) << c.id << " " << c.move;
        set(c.id, old);
        EXPECT_FALSE(ui->isPresetModified());
    }

    // The name and the snapshot travel with the controller state.
    set(10, 0.5);
    // Parameter 10 is now 0.5 while the snapshot still holds 0.1234567890, so the comparison below
    // can tell the snapshot from the current values.
    Steinberg::MemoryStream stream;
    ASSERT_EQ(controller->getState(&stream), Steinberg::kResultOk);
    // owned() takes over the reference that new created. Adding another one instead would leave
    // the count too high and leak the controller.
    Steinberg::IPtr<Controller> other = Steinberg::owned(new Controller());
    ASSERT_EQ(other->initialize(nullptr), Steinberg::kResultOk);
    // Writing left the position at the end, so without the rewind setState would find nothing to
    // read.
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(other->setState(&stream), Steinberg::kResultOk);
    EXPECT_EQ(other->currentPresetName, u"Trip");
    EXPECT_TRUE(other->presetSnapshotValid);
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_EQ(other->presetSnapshot[id], controller->presetSnapshot[id]) << id;
    // Pairs with initialize() and has to run before the pointer releases the controller.
    other->terminate();
}

TEST_F(PresetFiles, NamesFromTheProjectStayInsideThePresetFolder)
{
    ui->savePreset("Keep", true); // one preset that must stay as it is
    const std::vector<std::string> before = filesEverywhere();
    // The length is given because construction from the bare pointer would stop at the zero byte
    // and yield just "x".
    const std::string nul("x\0.txt", 6);
    const std::vector<std::string> names = {
        "..\\..\\x", "../x", "C:\\x", "\\\\srv\\share\\x", "a:b", nul, "CON", "nul.old", "COM1", "LPT\u00b9",
        "CONIN$", "conout$.x", "aux ", "..\xC0\xAFx", // an overlong '/'
    };
    for (const std::string& name : names) {
        // Set directly in the controller, as a restored project would do it, so the rules of the
        // text field do not apply.
        controller->currentPresetName = utf8ToUtf16(name);
        // Set by hand so that the check further down can show the deletion clearing it.
        controller->presetSnapshotValid = true;
        EXPECT_FALSE(presetPath(name).has_value()) << name;

        ui->onMouseDown(470, 58, false); // "Update"
        ASSERT_TRUE(ui->message.open) << name;
        EXPECT_EQ(ui->message.text, "The preset could not be saved.");
        // The error dialog has to go first, or it would take the press meant for Delete.
        ui->onKey(1, 0);
        EXPECT_EQ(filesEverywhere(), before) << name;

        // A decoy where a naive join would point, when this system can hold one.
        const fs::path naive = (presets / utf8ToPath(name + ".tqpreset")).lexically_normal();
        std::error_code ec;
        // With the error code a path this system cannot create is reported instead of thrown, and
        // the name is then tested without a decoy.
        fs::create_directories(naive.parent_path(), ec);
        // The comma operator writes the file first and then asks whether it exists, so a write
        // that fails quietly also counts as no decoy.
        const bool decoy = name.find('\0') == std::string::npos && !name.empty() && !ec &&
                           naive.filename() != "" && (test::writeBytes(naive, "decoy"), fs::exists(naive));
        ui->onMouseDown(550, 58, false); // "Delete"
        ASSERT_TRUE(ui->message.open) << name;
        ui->onMouseDown(400, 210, false); // "Delete" in the question
        // The name is dropped although no file was deleted for it, so an unusable name does not
        // stay current.
        EXPECT_TRUE(controller->currentPresetName.empty()) << name;
        EXPECT_FALSE(controller->presetSnapshotValid);
        if (decoy) {
            EXPECT_EQ(test::readBytes(naive), "decoy") << name;
            // The Update check for the next name compares the files with the list taken at the
            // start, so the decoy must be gone by then.
            fs::remove(naive);
        }
    }

    // Plain names that are only unusual still update inside the folder.
    for (const std::string& name : {std::string(" leading space"), std::string(70, 'n'), std::string("a.b.c"),
                                    std::string("COM10"), std::string("\xF0\x9F\x98\x80")}) {
        // COM10 is allowed because the reserved device names end in a single digit. The 70 letters
        // exceed what the name field would commit, but Update uses the name as it stands.
        controller->currentPresetName = utf8ToUtf16(name);
        ui->onMouseDown(470, 58, false);
        EXPECT_FALSE(ui->message.open) << name;
        EXPECT_TRUE(fs::is_regular_file(presets / utf8ToPath(name + ".tqpreset"))) << name;
    }
}

TEST_F(PresetFiles, SavingReplacesTheFileWholeOrLeavesIt)
{
    writePreset("Test", "old bytes");
    // A directory with the name of the temporary file makes writing that file fail, so the save
    // breaks off before the preset itself is replaced.
    fs::create_directories(presets / "Test.tqpreset.tmp");
    controller->currentPresetName = u"Before";
    ui->savePreset("Test", false);
    ASSERT_TRUE(ui->message.open);
    EXPECT_EQ(ui->message.text, "The preset could not be saved.");
    EXPECT_EQ(ui->message.buttons, std::vector<std::string>{"OK"});
    ui->onKey(1, 0);
    EXPECT_EQ(test::readBytes(presets / "Test.tqpreset"), "old bytes");
    EXPECT_EQ(controller->currentPresetName, u"Before");
    // A failed save must not clear away something it did not create.
    EXPECT_TRUE(fs::is_directory(presets / "Test.tqpreset.tmp"));

    // With the obstacle gone the same call succeeds, replaces the contents and leaves no temporary
    // file behind.
    fs::remove(presets / "Test.tqpreset.tmp");
    ui->savePreset("Test", false);
    EXPECT_FALSE(ui->message.open);
    EXPECT_EQ(test::readBytes(presets / "Test.tqpreset")->rfind("TessaloomVQ preset 4\n", 0), 0u);
    EXPECT_FALSE(fs::exists(presets / "Test.tqpreset.tmp"));
    EXPECT_EQ(controller->currentPresetName, u"Test");
}

TEST_F(PresetFiles, SaveAsAsksBeforeReplacingAnotherPreset)
{
    writePreset("Shellac", "old");
    ui->onMouseDown(388, 58, false); // "Save as…"
    ui->insertText(U"Shellac");
    // Return commits the field, which finds the existing file and asks instead of saving.
    ui->onKey(1, 0);
    ASSERT_TRUE(ui->message.open);
    EXPECT_EQ(ui->message.text,
              "A preset named \"Shellac\" already exists. Replace it with the current settings?");
    EXPECT_EQ(ui->message.buttons, (std::vector<std::string>{"Replace", "Cancel"}));
    ui->onKey(1, 0); // Return answers Cancel
    EXPECT_EQ(test::readBytes(presets / "Shellac.tqpreset"), "old");
    EXPECT_TRUE(controller->currentPresetName.empty());

    // Opens the name field without the button; the commit takes the same path as before.
    ui->beginTextEntry(kPresetNameField);
    ui->insertText(U"Shellac");
    ui->onKey(1, 0);
    ui->onMouseDown(420, 210, false); // "Replace"
    EXPECT_NE(test::readBytes(presets / "Shellac.tqpreset"), "old");
    EXPECT_EQ(controller->currentPresetName, u"Shellac");

    // The current preset's name in another case overwrites at once.
    set(10, 0.2);
    // The field starts out with the current name, and typed text replaces it instead of being
    // appended, so the commit sees SHELLAC alone.
    ui->beginTextEntry(kPresetNameField);
    ui->insertText(U"SHELLAC");
    ui->onKey(1, 0);
    EXPECT_FALSE(ui->message.open);
    EXPECT_EQ(controller->currentPresetName, u"SHELLAC");

    // A name restored longer than 60 code points is cut when committed.
    controller->currentPresetName = utf8ToUtf16(std::string(70, 'q'));
    ui->beginTextEntry(kPresetNameField);
    // The field takes over all 70 characters; the limit applies only at the commit.
    EXPECT_EQ(ui->textEntry.text.size(), 70u);
    ui->onKey(1, 0);
    EXPECT_EQ(controller->currentPresetName, utf8ToUtf16(std::string(60, 'q')));
}

} // namespace
} // namespace ktr::ui
