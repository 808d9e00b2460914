// The native window's message handling driven without a window system: a
// recording model and a fake window side log every call in order.
#include "editor/platform/window_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ktr {
namespace {

// Drives handleWindowMessage with hand-built messages and checks both its answer and the calls it
// makes. The model and the fake window write through gLog into the running fixture's log, so one
// comparison also pins the order between calls on the two. A test sends messages, checks what came
// back, then calls take(), which empties the log for the next step. The answers 77 and 55 tell the
// default route from the parent route. The table tests use no fixture and call the conversion
// helpers directly; gLog is null there, so nothing in them may log.
std::vector<std::string>* gLog = nullptr;

// A format may use fewer than three values because snprintf ignores surplus arguments, which is
// why the defaults work. Text past 95 characters is cut off.
void logCall(const char* format, int a = 0, int b = 0, int c = 0)
{
    char line[96];
    std::snprintf(line, sizeof(line), format, a, b, c);
    gLog->push_back(line);
}

struct RecordingUi {
    // Decides where unwanted input ends up in the tests below: the parent gets it while this is
    // false, default handling while it is true.
    bool typing = false;    // wantsKeyboard
    bool takesKeys = true;  // onKey's answer
    bool takesChars = true; // onChar's answer

    bool wantsKeyboard() const { return typing; }
    bool onKey(int key, int modifiers)
    {
        logCall("key %d %d", key, modifiers);
        return takesKeys;
    }
    bool onChar(std::uint32_t c)
    {
        logCall("char %x", static_cast<int>(c));
        return takesChars;
    }
    void onMouseDown(int x, int y, bool isDouble) { logCall("down %d %d %d", x, y, isDouble ? 1 : 0); }
    void onMouseUp(int x, int y) { logCall("up %d %d", x, y); }
    void onMouseMove(int x, int y) { logCall("move %d %d", x, y); }
    void onMouseLeave() { logCall("leave"); }
    void onMouseWheel(int x, int y, float notches)
    {
        // Thousandths keep the log in whole numbers: a delta of -120 is -1.0 notches and logs as
        // -1000.
        logCall("wheel %d %d %d", x, y, static_cast<int>(notches * 1000));
    }
    void onFocusLost() { logCall("focus lost"); }
};

struct FakeWindow {
    explicit FakeWindow(RecordingUi* model) : ui(model) {}

    RecordingUi* ui;
    // Neither the fake nor the tests write leaveTracking or chars. They sit here because the
    // handler has to remember things between messages, such as a high surrogate waiting for its
    // other half.
    bool leaveTracking = false;
    SurrogatePairing chars;

    int modifierBits = 0;
    bool capture = false;
    int originX = 100, originY = 200; // client origin on the screen
    std::function<std::intptr_t(unsigned, std::uintptr_t, std::intptr_t)> parent;

    std::intptr_t defaultProc(unsigned m, std::uintptr_t w, std::intptr_t)
    {
        // Message and first parameter are logged in hexadecimal and the second parameter is left
        // out, so "default 102 71" is message 0x102 with 'q'.
        logCall("default %x %x", static_cast<int>(m), static_cast<int>(w));
        return 77;
    }
    std::intptr_t sendToParent(unsigned m, std::uintptr_t w, std::intptr_t l)
    {
        logCall("parent %x %x", static_cast<int>(m), static_cast<int>(w));
        return parent ? parent(m, w, l) : 55;
    }
    void paint() { logCall("paint"); }
    void showCursor() { logCall("cursor"); }
    void takeFocus() { logCall("take focus"); }
    void takeCapture()
    {
        capture = true;
        logCall("take capture");
    }
    bool hasCapture() { return capture; }
    void releaseCapture()
    {
        // As ReleaseCapture does: the capture change arrives before it returns.
        capture = false;
        logCall("release capture");
        // This nested call is what logs "up -1 -1" between "release capture" and the real
        // button-up position. Clearing capture first means the handler already sees it gone.
        handleWindowMessage(*this, wm::kCaptureChanged, 0, 0);
    }
    bool trackMouseLeave()
    {
        logCall("track");
        return true;
    }
    void screenToClient(int& x, int& y)
    {
        x -= originX;
        y -= originY;
    }
    int modifiers() { return modifierBits; }
};

// Packs x into the low and y into the high 16 bits. Going through uint16_t stops a negative x from
// spreading its sign over y: (-5, 700) gives 0x02BCFFFB. The widening to uint32_t keeps the shift
// out of a signed int.
std::intptr_t point(int x, int y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                      static_cast<std::uint16_t>(x));
}

// The delta sits in the high 16 bits with its sign cut to that width: 120 gives 0x780000 and -120
// gives 0xFF880000.
std::uintptr_t wheelDelta(int delta)
{
    return static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16;
}

class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }

    std::intptr_t send(unsigned m, std::uintptr_t w = 0, std::intptr_t l = 0)
    {
        return handleWindowMessage(window, m, w, l);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping empties the log without replacing the vector object that gLog points at, so
        // logging goes on into the same member.
        out.swap(log);
        return out;
    }

    std::vector<std::string> log;
    RecordingUi ui;
    // GoogleTest builds a new fixture for each test, so capture, leave tracking and a pending
    // surrogate do not carry over from one test to the next.
    FakeWindow window{&ui};
};

using Log = std::vector<std::string>;

TEST(WindowKeyTable, VirtualKeysAndChords)
{
    const int ctrl = kModifierControl, alt = kModifierAlt, shift = kModifierShift;
    struct Case {
        unsigned virtualKey;
        int modifiers;
        int expected;
    } cases[] = {
        {vk::kReturn, 0, 1},        {vk::kEscape, 0, 2},       {vk::kBack, 0, 3},
        {vk::kDelete, 0, 4},        {vk::kLeft, 0, 5},         {vk::kRight, shift, 6},
        {vk::kHome, 0, 7},          {vk::kEnd, 0, 8},          {vk::kUp, ctrl, 9},
        {vk::kDown, alt, 10},       {vk::kTab, 0, 11},         {vk::kA, ctrl, 12},
        {vk::kA, ctrl | shift, 12}, {vk::kV, ctrl, 13},        {vk::kA, 0, 0},
        {vk::kV, shift, 0},         {vk::kA, ctrl | alt, 0},   {vk::kV, ctrl | alt, 0},
        {vk::kA, alt, 0},           {0x42 /* B */, ctrl, 0},   {vk::kShift, shift, 0},
        {vk::kControl, ctrl, 0},    {0x21 /* PageUp */, 0, 0},
    };
    // An expected 0 means the combination is no editor key. Navigation rows keep their code with a
    // modifier held, while A and V need Control without Alt; Control + Alt has to give 0 because
    // AltGr arrives that way.
    for (const Case& c : cases)
        EXPECT_EQ(windowKeyToEditorKey(c.virtualKey, c.modifiers), c.expected)
            << "vk " << c.virtualKey << " modifiers " << c.modifiers;
}

TEST(WindowKeyTable, ModifierBitsFromTheDownBit)
{
    const std::int16_t down = static_cast<std::int16_t>(0x8000), toggled = 1, up = 0;
    EXPECT_EQ(modifierBitsFromKeyStates(up, up, up), 0);
    EXPECT_EQ(modifierBitsFromKeyStates(down, up, up), kModifierShift);
    EXPECT_EQ(modifierBitsFromKeyStates(up, down, up), kModifierControl);
    EXPECT_EQ(modifierBitsFromKeyStates(up, up, down), kModifierAlt);
    EXPECT_EQ(modifierBitsFromKeyStates(toggled, toggled, toggled), 0); // a toggled key is not held
    // The first state is both held and toggled, so the low bit must not hide the high one. The sum
    // 7 also shows that the three modifier bits together fill the lowest three.
    EXPECT_EQ(modifierBitsFromKeyStates(static_cast<std::int16_t>(0x8001), down, down), 7);
}

TEST(WindowKeyTable, WheelNotches)
{
    EXPECT_EQ(wheelNotches(120), 1.0f);
    EXPECT_EQ(wheelNotches(-240), -2.0f);
    EXPECT_FLOAT_EQ(wheelNotches(60), 0.5f);
    EXPECT_EQ(wheelNotches(0), 0.0f);
}

TEST(WindowKeyTable, SurrogatePairing)
{
    SurrogatePairing p;
    EXPECT_EQ(p.feed(0xD83D), kAwaitingLowSurrogate);
    // 0xD83D gives 0x3D and 0xDE00 gives 0x200, so the result is 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    EXPECT_EQ(p.feed(0xDE00), 0x1F600u);
    EXPECT_EQ(p.pendingHighSurrogate, 0);
    EXPECT_EQ(p.feed(0xDC01), 0xDC01u); // a lone low half passes as it is
    EXPECT_EQ(p.feed(0xDBFF), kAwaitingLowSurrogate);
    EXPECT_EQ(p.feed(0xDFFF), 0x10FFFFu);
    EXPECT_EQ(p.feed(0xD800), kAwaitingLowSurrogate);
    EXPECT_EQ(p.feed('x'), 0x78u); // the pending half is dropped
    // Had 'x' left the earlier 0xD800 pending, this low half would have joined it and come out as
    // 0x10000.
    EXPECT_EQ(p.feed(0xDC00), 0xDC00u);
}

TEST(WindowKeyTable, ClipboardBlocksAreReadWithinTheirSize)
{
    const char16_t noTerminator[4] = {u'1', u'2', u'.', u'5'};
    const char16_t terminated[6] = {u'4', u'2', 0, u'9', u'9', u'9'};
    EXPECT_EQ(boundedTextLength(noTerminator, 4), 4u);
    EXPECT_EQ(boundedTextLength(noTerminator, 2), 2u);
    EXPECT_EQ(boundedTextLength(terminated, 6), 2u);
    // The block begins with a '4', so a result of 0 shows that the size is respected before the
    // content.
    EXPECT_EQ(boundedTextLength(terminated, 0), 0u);
}

TEST_F(WindowMessagesTest, FixedAnswers)
{
    EXPECT_EQ(send(wm::kGetDialogCode), 0x85);
    EXPECT_EQ(send(wm::kEraseBackground), 1);
    EXPECT_EQ(send(wm::kSetCursor, 0, point(wm::kHitClient, 0x200)), 1);
    EXPECT_EQ(send(wm::kPaint), 0);
    // The dialog code and background messages leave no line here: they are answered directly,
    // without the model or default handling.
    EXPECT_EQ(take(), (Log{"cursor", "paint"}));
    EXPECT_EQ(send(wm::kSetCursor, 0, point(2 /* HTCAPTION */, 0x200)), 77);
    EXPECT_EQ(send(0x0005 /* WM_SIZE */, 3), 77);
    EXPECT_EQ(take(), (Log{"default 20 0", "default 5 3"}));
}

TEST_F(WindowMessagesTest, PressTakesFocusAndCaptureAndReleaseEndsTheDragFirst)
{
    EXPECT_EQ(send(wm::kLeftButtonDown, 1, point(30, 40)), 0);
    EXPECT_EQ(send(wm::kLeftButtonUp, 0, point(-5, 700)), 0);
    // Releasing capture sends the nested capture change, which reports (-1, -1) and so ends the
    // drag outside before the true position arrives.
    EXPECT_EQ(take(), (Log{"take focus", "take capture", "down 30 40 0", "release capture", "up -1 -1",
                           "up -5 700"}));
    EXPECT_FALSE(window.capture);
    // Without capture (lost earlier) only the real position is reported.
    send(wm::kLeftButtonDoubleClick, 1, point(1, 2));
    send(wm::kCaptureChanged);
    // The fake clears this flag itself just in releaseCapture, so a capture change sent by hand
    // needs it cleared by hand. Otherwise the next button-up would release again and log a second
    // "up -1 -1".
    window.capture = false;
    send(wm::kLeftButtonUp, 0, point(3, 4));
    EXPECT_EQ(take(), (Log{"take focus", "take capture", "down 1 2 1", "up -1 -1", "up 3 4"}));
}

TEST_F(WindowMessagesTest, WheelPointsAreOnTheScreen)
{
    // Client origin at (100, 200) on the screen.
    EXPECT_EQ(send(wm::kMouseWheel, wheelDelta(-120), point(150, 260)), 0);
    EXPECT_EQ(send(wm::kMouseWheel, wheelDelta(240), point(100 + 900, 200 + 2000)), 0); // below / right: kept
    // 99 - 100 leaves x at -1, and a negative coordinate sends the message to default handling.
    EXPECT_EQ(send(wm::kMouseWheel, wheelDelta(120), point(99, 260)), 77);              // left of the client
    EXPECT_EQ(send(wm::kMouseWheel, wheelDelta(120), point(150, 199)), 77);             // above it
    EXPECT_EQ(take(),
              (Log{"wheel 50 60 -1000", "wheel 900 2000 2000", "default 20a 780000", "default 20a 780000"}));
}

TEST_F(WindowMessagesTest, LeaveTrackingIsArmedOncePerVisit)
{
    send(wm::kMouseMove, 0, point(1, 1));
    send(wm::kMouseMove, 0, point(2, -3));
    send(wm::kMouseLeave);
    send(wm::kMouseMove, 0, point(4, 4));
    send(wm::kKillFocus);
    EXPECT_EQ(take(), (Log{"track", "move 1 1", "move 2 -3", "leave", "track", "move 4 4", "focus lost"}));
}

TEST_F(WindowMessagesTest, KeysReachTheModelWithTheirModifiers)
{
    window.modifierBits = kModifierControl | kModifierShift;
    EXPECT_EQ(send(wm::kKeyDown, vk::kV), 0);
    window.modifierBits = 0;
    EXPECT_EQ(send(wm::kKeyDown, vk::kLeft), 0);
    EXPECT_EQ(take(), (Log{"key 13 3", "key 5 0"}));
    // V alone is no key; its character reaches the model.
    ui.typing = true;
    EXPECT_EQ(send(wm::kKeyDown, vk::kV), 77);
    EXPECT_EQ(send(wm::kChar, 'v'), 0);
    // AltGr (Control + Alt) + V types a character, it does not paste.
    window.modifierBits = kModifierControl | kModifierAlt;
    EXPECT_EQ(send(wm::kKeyDown, vk::kV), 77);
    // 0x56 is the V key. No "key" line appears for it, so a key that maps to 0 is not offered to
    // the model.
    EXPECT_EQ(take(), (Log{"default 100 56", "char 76", "default 100 56"}));
}

TEST_F(WindowMessagesTest, CharactersPairAndControlCharactersAreSwallowedWhileTyping)
{
    ui.typing = true;
    EXPECT_EQ(send(wm::kChar, 0xD83D), 0);
    EXPECT_EQ(send(wm::kChar, 0xDE00), 0);
    EXPECT_EQ(send(wm::kChar, 0xDC05), 0);
    EXPECT_EQ(send(wm::kChar, 0x0D), 0); // the Return key's character
    ui.takesChars = false;
    EXPECT_EQ(send(wm::kChar, 'q'), 77);
    // The first surrogate half is answered with 0 but logs nothing until its partner arrives. 0x0D
    // is missing altogether, since it is taken without reaching onChar.
    EXPECT_EQ(take(), (Log{"char 1f600", "char dc05", "char 71", "default 102 71"}));
}

TEST_F(WindowMessagesTest, UnwantedKeysGoToTheParent)
{
    ui.takesKeys = false;
    ui.takesChars = false;
    EXPECT_EQ(send(wm::kKeyDown, 0x53 /* S */), 55);
    EXPECT_EQ(send(wm::kKeyDown, vk::kReturn), 55);
    EXPECT_EQ(send(wm::kKeyUp, 0x53), 55);
    EXPECT_EQ(send(wm::kChar, 0x13), 55);
    EXPECT_EQ(send(wm::kChar, 's'), 55);
    // S and the control character 0x13 go straight to the parent, as does the key-up. Return and
    // 's' are offered to the model first and passed on after it declines.
    EXPECT_EQ(take(), (Log{"parent 100 53", "key 1 0", "parent 100 d", "parent 101 53", "parent 102 13",
                           "char 73", "parent 102 73"}));
    // A pair the model does not take goes on as both halves.
    send(wm::kChar, 0xD83D);
    send(wm::kChar, 0xDE00);
    EXPECT_EQ(take(), (Log{"char 1f600", "parent 102 d83d", "parent 102 de00"}));
}

TEST_F(WindowMessagesTest, AKeyTheParentSendsBackIsNotPassedOnAgain)
{
    ui.takesKeys = false;
    // The parent hands the message back while the first call is still running. Without a guard in
    // the handler the two would call each other endlessly; with it, the inner call falls to
    // default handling and its 77 travels back out.
    window.parent = [this](unsigned m, std::uintptr_t w, std::intptr_t l) { return send(m, w, l); };
    EXPECT_EQ(send(wm::kKeyDown, 0x53), 77);
    EXPECT_EQ(take(), (Log{"parent 100 53", "default 100 53"}));
    EXPECT_EQ(send(wm::kKeyUp, 0x53), 77); // and the guard is free again afterwards
    EXPECT_EQ(take(), (Log{"parent 101 53", "default 101 53"}));
}

} // namespace
} // namespace ktr
