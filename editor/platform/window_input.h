#pragma once
// Portable pieces of the native window's input handling: the message and
// virtual-key numbers it reads, the key table, the pairing of UTF-16
// surrogates typed as two character messages, the modifier bits and the
// wheel notches. They are plain code so that they are tested everywhere.
//
//   windowKeyToEditorKey(vk, modifiers)  editor key of a virtual key, 0 = not
//                                        mapped; 'A' and 'V' need Control
//                                        down and Alt up (Control + Alt is
//                                        AltGr, which types characters)
//   modifierBitsFromKeyStates(s, c, a)   editor modifier bits from the three
//                                        key states (high bit = down)
//   wheelNotches(delta)                  delta x 0.008333334: 120 gives 1.0
//   SurrogatePairing::feed(unit)         the code point a unit completes, or
//                                        kAwaitingLowSurrogate after a high one
//   boundedTextLength(units, capacity)   units before the first NUL, at most
//                                        capacity (a clipboard block need not
//                                        hold a terminator)
//
// Editor key codes: 1 Return, 2 Escape, 3 Backspace, 4 Delete, 5 Left,
// 6 Right, 7 Home, 8 End, 9 Up, 10 Down, 11 Tab, 12 select all, 13 paste.
// Modifier bits: bit 0 Shift, bit 1 Control, bit 2 Alt.

#include <cstddef>
#include <cstdint>

namespace ktr {

enum EditorKey : int {
    kEditorKeyNone = 0,
    kEditorKeyReturn = 1,
    kEditorKeyEscape = 2,
    kEditorKeyBackspace = 3,
    kEditorKeyDelete = 4,
    kEditorKeyLeft = 5,
    kEditorKeyRight = 6,
    kEditorKeyHome = 7,
    kEditorKeyEnd = 8,
    kEditorKeyUp = 9,
    kEditorKeyDown = 10,
    kEditorKeyTab = 11,
    kEditorKeySelectAll = 12,
    kEditorKeyPaste = 13,
};

inline constexpr int kModifierShift = 1;
inline constexpr int kModifierControl = 2;
inline constexpr int kModifierAlt = 4;

// Window messages (the Win32 numbers).
namespace wm {
inline constexpr unsigned kKillFocus = 0x0008;
inline constexpr unsigned kPaint = 0x000F;
inline constexpr unsigned kEraseBackground = 0x0014;
inline constexpr unsigned kSetCursor = 0x0020;
inline constexpr unsigned kGetDialogCode = 0x0087;
inline constexpr unsigned kKeyDown = 0x0100;
inline constexpr unsigned kKeyUp = 0x0101;
inline constexpr unsigned kChar = 0x0102;
inline constexpr unsigned kMouseMove = 0x0200;
inline constexpr unsigned kLeftButtonDown = 0x0201;
inline constexpr unsigned kLeftButtonUp = 0x0202;
inline constexpr unsigned kLeftButtonDoubleClick = 0x0203;
inline constexpr unsigned kMouseWheel = 0x020A;
inline constexpr unsigned kCaptureChanged = 0x0215;
inline constexpr unsigned kMouseLeave = 0x02A3;

inline constexpr unsigned kHitClient = 1;          // HTCLIENT
inline constexpr std::intptr_t kDialogCode = 0x85; // DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTARROWS
} // namespace wm

// Virtual keys (the Win32 numbers).
namespace vk {
inline constexpr unsigned kBack = 0x08;
inline constexpr unsigned kTab = 0x09;
inline constexpr unsigned kReturn = 0x0D;
inline constexpr unsigned kShift = 0x10;
inline constexpr unsigned kControl = 0x11;
inline constexpr unsigned kMenu = 0x12;
inline constexpr unsigned kEscape = 0x1B;
inline constexpr unsigned kEnd = 0x23;
inline constexpr unsigned kHome = 0x24;
inline constexpr unsigned kLeft = 0x25;
inline constexpr unsigned kUp = 0x26;
inline constexpr unsigned kRight = 0x27;
inline constexpr unsigned kDown = 0x28;
inline constexpr unsigned kDelete = 0x2E;
inline constexpr unsigned kA = 0x41;
inline constexpr unsigned kV = 0x56;
} // namespace vk

constexpr int windowKeyToEditorKey(unsigned virtualKey, int modifiers)
{
    switch (virtualKey) {
    case vk::kReturn:
        return kEditorKeyReturn;
    case vk::kEscape:
        return kEditorKeyEscape;
    case vk::kBack:
        return kEditorKeyBackspace;
    case vk::kDelete:
        return kEditorKeyDelete;
    case vk::kLeft:
        return kEditorKeyLeft;
    case vk::kRight:
        return kEditorKeyRight;
    case vk::kHome:
        return kEditorKeyHome;
    case vk::kEnd:
        return kEditorKeyEnd;
    case vk::kUp:
        return kEditorKeyUp;
    case vk::kDown:
        return kEditorKeyDown;
    case vk::kTab:
        return kEditorKeyTab;
    default:
        break;
    }
    const bool control = (modifiers & kModifierControl) != 0 && (modifiers & kModifierAlt) == 0;
    if (control && virtualKey == vk::kA) return kEditorKeySelectAll;
    if (control && virtualKey == vk::kV) return kEditorKeyPaste;
    return kEditorKeyNone;
}

constexpr int modifierBitsFromKeyStates(std::int16_t shift, std::int16_t control, std::int16_t alt)
{
    return (shift < 0 ? kModifierShift : 0) | (control < 0 ? kModifierControl : 0) |
           (alt < 0 ? kModifierAlt : 0);
}

constexpr float wheelNotches(std::int16_t delta)
{
    return static_cast<float>(delta) * 0.008333334f;
}

constexpr bool isHighSurrogate(std::uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

constexpr bool isLowSurrogate(std::uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

inline constexpr std::uint32_t kAwaitingLowSurrogate = 0xFFFFFFFFu;

// One UTF-16 unit at a time to code points: a high surrogate waits for its
// low half; a lone low surrogate (or a high one followed by anything else)
// passes as its own value.
struct SurrogatePairing {
    std::uint16_t pendingHighSurrogate = 0;

    constexpr std::uint32_t feed(std::uint16_t unit)
    {
        if (isHighSurrogate(unit)) {
            pendingHighSurrogate = unit;
            return kAwaitingLowSurrogate;
        }
        std::uint32_t c = unit;
        if (isLowSurrogate(unit) && pendingHighSurrogate != 0)
            c = (std::uint32_t{pendingHighSurrogate} - 0xD800) * 0x400 + (c - 0xDC00) + 0x10000;
        pendingHighSurrogate = 0;
        return c;
    }
};

constexpr std::size_t boundedTextLength(const char16_t* units, std::size_t capacity)
{
    std::size_t length = 0;
    while (length < capacity && units[length] != 0) ++length;
    return length;
}

} // namespace ktr
