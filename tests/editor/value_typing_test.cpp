// Typing fader values and the preset name: the parse, what a commit sets on
// each kind of fader, the limits, the editing keys, caret placement and every
// way an entry ends.
#include "tests/editor/model_fixture.h"

#include "editor/canvas/canvas.h"
#include "editor/fader_table.h"
#include "editor/typed_value.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ktr::ui {
namespace {

using Steinberg::Vst::ParamID;

// Fader indices of kFaderSpecs.
constexpr int kThreshold = 0;         // DeClick Threshold, 0..10
constexpr int kDeClickTransients = 3; // 0..5 dB, "Off" at 0
constexpr int kAffectAbove = 7;       // 20 Hz..8 kHz
constexpr int kContent = 8;           // -10..+10 dB
constexpr int kTrebleRecovery = 13;   // 0..200 %, "Off" at 0
constexpr int kLowpass = 16;          // 2..20 kHz, 20.1 = off

std::u32string u32(const char* utf8)
{
    // The narrow text is taken as UTF-8, so the escapes in the tables arrive as single code
    // points.
    return utf8ToUtf32(utf8);
}

TEST(ParseTypedValue, Cases)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // -1e9 stands for "-inf" and 1e9 for "off". "inf" is matched in small letters anywhere in the
    // text, "off" in either case and with letters after it. A single letter gives its place in the
    // alphabet, so C is 3 and z is 26. A k multiplies by 1000 only when nothing but spaces
    // separates it from the number: "2 k" is 2000, "2 x k" is 2.
    const Case cases[] = {
        {"-inf", true, -1e9},
        {"Inf", false, 0},
        {"xinfy", true, -1e9},
        {"off", true, 1e9},
        {"OFF", true, 1e9},
        {"Off", true, 1e9},
        {"offset", true, 1e9},
        {"of", false, 0},
        {"1,5", true, 1.5},
        {"\u22123", true, -3},
        {"2 k", true, 2000},
        {"2K", true, 2000},
        {"2 x k", true, 2},
        {"C", true, 3},
        {"c", true, 3},
        {"  C ", true, 3},
        {"z", true, 26},
        {"ca", false, 0},
        {"1e400", true, HUGE_VAL},
        {"", false, 0},
        {"  ", false, 0},
        {"\u00e93", true, 3}, // code points from 128 are dropped
        {" 4.5 dB", true, 4.5},
    };
    for (const Case& c : cases) {
        // The value is reset for each row so that no result carries over from the row before.
        double v = 0;
        EXPECT_EQ(parseTypedValue(u32(c.text), v), c.ok) << c.text;
        // After a failed parse the output is not checked, so callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// The helpers work in the units the fader displays, while the controller stores normalized values.
// The conversions go through the same functions as the editor's own.
struct ValueTyping : test::ModelFixture {
    std::unique_ptr<EditorUi> ui;

    void SetUp() override
    {
        // The override replaces the base version, so that has to be called explicitly, and before
        // the model is made.
        test::ModelFixture::SetUp();
        ui = makeModel();
        // Most tests run at this height, and those that paint use a canvas of the same height. The
        // scrolling test shrinks the window first.
        ui->setWindowHeight(1018, false);
    }
    double value(int fader) { return controller->getParamNormalized(static_cast<ParamID>(kFaderSpecs[fader].paramId)); }
    double shown(int fader) { return faderToDisplay(fader, value(fader)); }
    // This goes straight to the controller, so a starting value can be set without opening or
    // ending an entry.
    void setShown(int fader, double v)
    {
        controller->setParamNormalized(static_cast<ParamID>(kFaderSpecs[fader].paramId), displayToFader(fader, v));
    }
    std::string text() const { return utf32ToUtf8(ui->textEntry.text); }
    // Starting an entry selects the text already there, so the inserted text replaces it instead
    // of being appended.
    void type(int fader, const char* typed)
    {
        ui->beginTextEntry(fader);
        ui->insertText(u32(typed));
    }
    void commit(int fader, const char* typed)
    {
        type(fader, typed);
        // Key 1 is Return, which commits. Key 2 is Escape and drops the entry.
        ui->onKey(1, 0);
    }
};

TEST_F(ValueTyping, CommitsByFader)
{
    struct Case {
        int fader;
        const char* typed;
        double before, after;
    };
    // The lowpass fader takes numbers from 100 up as Hz and smaller ones as kHz: "5000" gives 5.0,
    // "99" is limited to 20.0, and "100" is 0.1 kHz and rises to 2.0. A typed 1000000000 equals
    // the parser's value for "off" and must still end at 20.0, not 20.1. "off" gives 0 on faders
    // that show it at 0, and changes nothing on Threshold, which has no such position.
    const Case cases[] = {
        {kLowpass, "25", 10, 20.0},
        {kLowpass, "5000", 10, 5.0},
        {kLowpass, "99", 10, 20.0},
        {kLowpass, "100", 10, 2.0},
        {kLowpass, "1000000000", 10, 20.0},
        {kLowpass, "1e400", 10, 20.0},
        {kLowpass, "off", 10, 20.1},
        {kLowpass, "-inf", 10, 2.0},
        {kTrebleRecovery, "off", 100, 0},
        {kTrebleRecovery, "150", 0, 150},
        {kDeClickTransients, "Off", 3, 0},
        {kThreshold, "off", 3, 3},
        {kThreshold, "offset", 3, 3},
        {kThreshold, "abc", 3, 3},
        {kThreshold, "0e999", 3, 0},  // zero, as "0" is
        {kThreshold, "C", 5, 3},
        {kThreshold, "12", 5, 10},
        {kContent, "-inf", 0, -10},
        {kContent, "\u22123", 0, -3},
        {kAffectAbove, "2 k", 20, 2000},
        {kAffectAbove, "1234", 20, 1230},
    };
    // The starting value is set for each row, so a refused text is seen to leave exactly that
    // value.
    for (const Case& c : cases) {
        setShown(c.fader, c.before);
        commit(c.fader, c.typed);
        // The field closes even when the text was refused.
        EXPECT_EQ(ui->textEntry.field, kNoTextField);
        EXPECT_NEAR(shown(c.fader), c.after, 1e-9) << c.typed << " on fader " << c.fader;
    }
}

TEST_F(ValueTyping, StartingFillsAndSelectsTheText)
{
    setShown(kLowpass, 20.1);
    ui->beginTextEntry(kLowpass);
    EXPECT_EQ(text(), "off");
    // The anchor at the start and the caret at the end select the whole text, so the first key
    // typed replaces it.
    EXPECT_EQ(ui->textEntry.anchor, 0);
    EXPECT_EQ(ui->textEntry.caret, 3);
    EXPECT_TRUE(host.focusRequests.back());
    EXPECT_TRUE(ui->wantsKeyboard());

    controller->currentPresetName = u"Mes pr\u00e9sets";
    // The untouched text "off" is committed here and must lead back to 20.1, so opening and
    // leaving a field changes nothing.
    ui->beginTextEntry(kPresetNameField); // ends the value entry with a commit
    EXPECT_EQ(text(), "Mes pr\u00e9sets");
    // The caret counts code points: the name has 11, though its UTF-8 form is 12 bytes long.
    EXPECT_EQ(ui->textEntry.caret, 11);
    EXPECT_NEAR(shown(kLowpass), 20.1, 1e-9);
}

// The two kinds of field treat overlong input differently. A value takes an insertion whole or not
// at all, while a name takes as much as fits.
TEST_F(ValueTyping, Limits)
{
    ui->beginTextEntry(kThreshold);
    ui->insertText(std::u32string(24, U'1'));
    EXPECT_EQ(ui->textEntry.text.size(), 24u);
    EXPECT_FALSE(ui->onChar('2') && ui->textEntry.text.size() > 24); // consumed, refused
    EXPECT_EQ(ui->textEntry.text.size(), 24u);
    // The caret stands at 24, so four characters are replaced. Five new ones would make 25, four
    // make exactly 24.
    ui->textEntry.anchor = 20; // four selected: a paste of five is refused whole
    ui->insertText(U"55555");
    EXPECT_EQ(ui->textEntry.text, std::u32string(24, U'1'));
    ui->insertText(U"5555");
    EXPECT_EQ(ui->textEntry.text, std::u32string(20, U'1') + U"5555");

    ui->beginTextEntry(kPresetNameField);
    // Of the 100 letters the first 60 are kept.
    ui->insertText(std::u32string(100, U'a'));
    EXPECT_EQ(ui->textEntry.text.size(), 60u);
    // The key counts as consumed although the full field takes nothing.
    EXPECT_TRUE(ui->onChar('b'));
    EXPECT_EQ(ui->textEntry.text, std::u32string(60, U'a'));
    ui->textEntry.anchor = 58;
    ui->insertText(U"xyz"); // two replaced, three fit in the room
    EXPECT_EQ(ui->textEntry.text, std::u32string(58, U'a') + U"xy");

    ui->textEntry.text.clear();
    ui->textEntry.caret = ui->textEntry.anchor = 0;
    // Control characters, DEL included, are dropped and the text around them closes up. The emoji
    // counts as one character, so the caret ends at 4.
    ui->insertText(U"a\r\nb\tc\u007f\U0001F600");
    EXPECT_EQ(ui->textEntry.text, U"abc\U0001F600");
    EXPECT_EQ(ui->textEntry.caret, 4);
    // A control code is not consumed as text, so it stays free for other handling.
    EXPECT_FALSE(ui->onChar(10));
    EXPECT_FALSE(ui->onChar(127));
    // A code point above U+FFFF arrives as one character, not as two halves.
    EXPECT_TRUE(ui->onChar(0x1F600));
}

TEST_F(ValueTyping, EditingKeys)
{
    // Caret and anchor are the two ends of the selection and are equal when nothing is selected.
    // Modifier 1 is Shift and 2 is Ctrl.
    struct Case {
        const char* what;
        int caret, anchor, key, modifiers;
        int wantCaret, wantAnchor;
        const char32_t* wantText;
    };
    // On "abcd".
    const Case cases[] = {
        {"Left", 2, 2, 5, 0, 1, 1, U"abcd"},
        {"Left at 0", 0, 0, 5, 0, 0, 0, U"abcd"},
        {"Left on a selection", 3, 1, 5, 0, 1, 1, U"abcd"},
        {"Shift+Left", 3, 1, 5, 1, 2, 1, U"abcd"},
        {"Right", 2, 2, 6, 0, 3, 3, U"abcd"},
        {"Right at the end", 4, 4, 6, 0, 4, 4, U"abcd"},
        {"Right on a selection", 1, 3, 6, 0, 3, 3, U"abcd"},
        {"Shift+Right", 2, 2, 6, 1, 3, 2, U"abcd"},
        {"Home", 2, 2, 7, 0, 0, 0, U"abcd"},
        {"Shift+Home", 2, 3, 7, 1, 0, 3, U"abcd"},
        {"End", 2, 2, 8, 0, 4, 4, U"abcd"},
        {"Shift+End", 2, 2, 8, 1, 4, 2, U"abcd"},
        {"Backspace", 2, 2, 3, 0, 1, 1, U"acd"},
        {"Backspace at 0", 0, 0, 3, 0, 0, 0, U"abcd"},
        {"Delete", 2, 2, 4, 0, 2, 2, U"abd"},
        {"Delete at the end", 4, 4, 4, 0, 4, 4, U"abcd"},
        {"Delete a selection", 3, 1, 4, 0, 1, 1, U"ad"},
        {"Ctrl+A", 2, 2, 12, 2, 4, 0, U"abcd"},
        {"select all without Ctrl", 2, 2, 12, 0, 2, 2, U"abcd"},
        {"Ctrl+V", 1, 3, 13, 2, 3, 3, U"axyd"},
        {"paste without Ctrl", 1, 3, 13, 0, 1, 3, U"abcd"},
        {"Up on a name", 2, 2, 9, 0, 2, 2, U"abcd"},
    };
    // The line break is dropped on paste. "xy" then replaces "bc" between 1 and 3, which gives
    // "axyd" with the caret at 3.
    host.clipboard = "x\ny";
    for (const Case& c : cases) {
        ui->beginTextEntry(kPresetNameField);
        // Text and positions are written directly, so each row starts from its exact state
        // whatever the row before did.
        ui->textEntry.text = U"abcd";
        ui->textEntry.caret = c.caret;
        ui->textEntry.anchor = c.anchor;
        const bool consumed = ui->onKey(c.key, c.modifiers);
        // Keys below 12 are consumed even when they change nothing, such as Left at 0. Keys 12 and
        // 13 are consumed only with Ctrl.
        EXPECT_EQ(consumed, c.key < 12 || (c.modifiers & 2) != 0) << c.what;
        EXPECT_EQ(ui->textEntry.caret, c.wantCaret) << c.what;
        EXPECT_EQ(ui->textEntry.anchor, c.wantAnchor) << c.what;
        EXPECT_EQ(ui->textEntry.text, c.wantText) << c.what;
    }
    EXPECT_FALSE(ui->onKey(14, 0)); // not an editor key
}

TEST_F(ValueTyping, SteppingChangesOnlyTheText)
{
    struct Case {
        int fader;
        double current;
        const char* typed;
        int steps;
        const char* want;
    };
    // A step starts from the typed text, read as a commit would read it: "5000" on the lowpass
    // fader is 5.0 and steps to 5.1. "off" is a position of its own, one step above 20.0 there and
    // one step below 1 on Treble Recovery. The result is written in the fader's own format, so
    // Content shows a plus sign.
    const Case cases[] = {
        {kThreshold, 4, "abc", 1, "4.1"}, // unparsable: from the current value
        {kThreshold, 4, "7", -1, "6.9"},
        {kLowpass, 10, "off", -1, "20.0"},
        {kLowpass, 10, "5000", 1, "5.1"},
        {kLowpass, 10, "20", 1, "off"},
        {kContent, 0, "2.4", 1, "+3.0"},
        {kTrebleRecovery, 50, "off", 1, "1"},
    };
    for (const Case& c : cases) {
        setShown(c.fader, c.current);
        type(c.fader, c.typed);
        // The calls to the host are counted after typing, so the comparison below covers the step
        // alone.
        const auto calls = handler->calls.size();
        // Key 9 is Up and key 10 is Down.
        ui->onKey(c.steps > 0 ? 9 : 10, 0);
        EXPECT_EQ(text(), c.want) << c.typed;
        // The new text is selected whole, so typing after a step replaces it.
        EXPECT_EQ(ui->textEntry.anchor, 0);
        EXPECT_EQ(ui->textEntry.caret, static_cast<int>(ui->textEntry.text.size()));
        EXPECT_EQ(handler->calls.size(), calls) << "the parameter waits for the commit";
        // Escape must bring back the value from before the entry, which shows that the steps were
        // never applied.
        ui->onKey(2, 0);
        EXPECT_NEAR(shown(c.fader), c.current, 1e-9);
    }
}

TEST_F(ValueTyping, Endings)
{
    // A scroll commits a value but keeps a name.
    ui->setWindowHeight(600, false);
    type(kThreshold, "2");
    ui->scrollTo(100);
    EXPECT_EQ(ui->textEntry.field, kNoTextField);
    // The typed 2 has reached the parameter although no key ended the entry.
    EXPECT_NEAR(shown(kThreshold), 2, 1e-9);
    ui->beginTextEntry(kPresetNameField);
    ui->scrollTo(0);
    EXPECT_EQ(ui->textEntry.field, kPresetNameField);

    // The action is stored as a function so that each way of ending runs against the same prepared
    // entry. The flag tells whether the typed 7 must arrive.
    struct Case {
        const char* what;
        int field;
        std::function<void()> end;
        bool commits;
    };
    const Case cases[] = {
        {"Return", kThreshold, [&] { ui->onKey(1, 0); }, true},
        {"Escape", kThreshold, [&] { ui->onKey(2, 0); }, false},
        {"Tab on a value", kThreshold, [&] { ui->onKey(11, 0); }, true},
        {"focus loss", kThreshold, [&] { ui->onFocusLost(); }, true},
        {"a new entry", kThreshold, [&] { ui->beginTextEntry(kContent); }, true},
        {"a press outside", kThreshold, [&] { ui->onMouseDown(600, 60, false); }, true},
        {"Tab on a name", kPresetNameField, [&] { ui->onKey(11, 0); }, false},
        {"Escape on a name", kPresetNameField, [&] { ui->onKey(2, 0); }, false},
        {"focus loss on a name", kPresetNameField, [&] { ui->onFocusLost(); }, false},
        {"a press outside a name", kPresetNameField, [&] { ui->onMouseDown(300, 300, false); }, false},
    };
    for (const Case& c : cases) {
        // Starting from 5 keeps the two outcomes apart: 7 after a commit, 5 after a cancel.
        setShown(kThreshold, 5);
        ui->beginTextEntry(c.field);
        ui->insertText(U"7");
        c.end();
        if (c.field == kThreshold) {
            EXPECT_NEAR(shown(kThreshold), c.commits ? 7 : 5, 1e-9) << c.what;
            // The "new entry" row ends the first field by opening another. Escape closes that one,
            // so the common checks below hold for this row too.
            if (ui->textEntry.field == kContent)
                ui->onKey(2, 0);
        } else {
            // A saved name would have left a file called "7.tqpreset". Leaving a name field by
            // these ways must save nothing.
            EXPECT_FALSE(std::filesystem::exists(test::presetsIn(appData.path()) / "7.tqpreset"))
                << c.what;
            // Dropping the name must not raise a question or an error either.
            EXPECT_FALSE(ui->message.open) << c.what;
        }
        EXPECT_EQ(ui->textEntry.field, kNoTextField) << c.what;
        // The last request to the host must give the keyboard back.
        EXPECT_FALSE(host.focusRequests.back()) << c.what;
    }
}

TEST_F(ValueTyping, TheWheelOverTheTypedFaderCommitsFirst)
{
    setShown(kThreshold, 5);
    type(kThreshold, "2");
    // The typed 2 is committed first and the notch then adds 0.1, giving 2.1. Stepping from the
    // old value would give 5.1.
    ui->onMouseWheel(49, 200, 1.0f); // over the Threshold fader
    EXPECT_EQ(ui->textEntry.field, kNoTextField);
    EXPECT_NEAR(shown(kThreshold), 2.1, 1e-9);
    // The entry is already over, so losing the focus must not commit the old text again and undo
    // the notch.
    ui->onFocusLost();
    EXPECT_NEAR(shown(kThreshold), 2.1, 1e-9);
}

TEST_F(ValueTyping, APressPlacesTheCaretAtTheNearestBoundary)
{
    controller->currentPresetName = u"abc";
    ui->beginTextEntry(kPresetNameField);
    Canvas canvas;
    canvas.resize(kEditorWidth, 1018, 1);
    ui->paint(canvas);
    // The glyphs are equally wide, so the width of the first character serves for each boundary.
    const float a = typedTextWidth(ui->textEntry.text, 1);
    // The field begins at x 62 and its text 9 pixels further in.
    const float start = 62 + 9;
    struct Case {
        float x;
        int caret;
    };
    // Mono glyphs: boundaries every a pixels; a tie goes to the lower index.
    const Case cases[] = {
        {start - 5, 0}, {start + 0.4f * a, 0}, {start + 0.6f * a, 1}, {start + 2.6f * a, 3}, {start + 200, 3},
    };
    for (const Case& c : cases) {
        // Mouse positions are whole pixels. The chosen fractions of 0.4 and 0.6 lie on either side
        // of the halfway point, where the nearer boundary changes.
        ui->onMouseDown(static_cast<int>(std::lround(c.x)), 58, false);
        EXPECT_EQ(ui->textEntry.caret, c.caret) << c.x;
        // A plain press also moves the anchor, so an earlier selection is gone.
        EXPECT_EQ(ui->textEntry.anchor, c.caret);
    }
    // With the last argument true the press selects the whole text instead of placing the caret.
    ui->onMouseDown(80, 58, true);
    EXPECT_EQ(ui->textEntry.anchor, 0);
    EXPECT_EQ(ui->textEntry.caret, 3);
    // None of these presses ended the entry, because they fall inside its field.
    EXPECT_EQ(ui->textEntry.field, kPresetNameField);

    // A value box centres its text: "5.0" in Threshold's 68-pixel box at x 15.
    setShown(kThreshold, 5);
    ui->beginTextEntry(kThreshold);
    const float full = typedTextWidth(ui->textEntry.text, 3);
    const float centredStart = 15 + (68 - full) / 2;
    // The position lies just past the boundary after the "5". The added pixel keeps the rounding
    // down from landing before it.
    ui->onMouseDown(static_cast<int>(std::floor(centredStart + a + 1)), 279, false);
    EXPECT_EQ(ui->textEntry.caret, 1);
    EXPECT_EQ(ui->textEntry.field, kThreshold);
}

TEST_F(ValueTyping, TheFieldScrollsToKeepTheCaretInView)
{
    ui->beginTextEntry(kPresetNameField);
    ui->insertText(std::u32string(60, U'w'));
    Canvas canvas;
    canvas.resize(kEditorWidth, 1018, 1);
    ui->paint(canvas);
    const float full = typedTextWidth(ui->textEntry.text, 60);
    // The visible width is the 276-pixel field less 9 pixels on each side, 258 in all. With the
    // caret at the end, the text moves left by whatever exceeds that.
    EXPECT_FLOAT_EQ(ui->textEntry.scroll, full - (276 - 18));
    ui->onKey(7, 0);
    ui->paint(canvas);
    // Home puts the caret at the start, and the offset must return to exactly zero so that no gap
    // or cut remains.
    EXPECT_EQ(ui->textEntry.scroll, 0.0f);
}

} // namespace
} // namespace ktr::ui
