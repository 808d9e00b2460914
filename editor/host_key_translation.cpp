/*
 * Sorts one host key event into an editor key, a character, a wait for more input, or a refusal.
 * The key code is looked up first, and only a code without an editor key is read as a character.
 * That character passes through the caller's SurrogatePairing, which carries state from one call
 * to the next, so the same object has to be handed in each time.
 */
#include "editor/host_key_translation.h"

#include "editor/host_key_codes.h"

namespace ktr {

namespace keys = hostkeys;

namespace {

int editorKeyOf(int keyCode)
{
    switch (keyCode) {
    case keys::KEY_BACK:
        return kEditorKeyBackspace;
    case keys::KEY_TAB:
        return kEditorKeyTab;
    case keys::KEY_RETURN:
    case keys::KEY_ENTER:
        return kEditorKeyReturn;
    case keys::KEY_ESCAPE:
        return kEditorKeyEscape;
    case keys::KEY_END:
        return kEditorKeyEnd;
    case keys::KEY_HOME:
        return kEditorKeyHome;
    case keys::KEY_LEFT:
        return kEditorKeyLeft;
    case keys::KEY_UP:
        return kEditorKeyUp;
    case keys::KEY_RIGHT:
        return kEditorKeyRight;
    case keys::KEY_DOWN:
        return kEditorKeyDown;
    case keys::KEY_DELETE:
        return kEditorKeyDelete;
    default:
        return kEditorKeyNone;
    }
}

std::uint16_t characterOf(char16_t key, int keyCode)
{
    switch (keyCode) {
    case keys::KEY_SPACE:
        return 0x20;
    case keys::KEY_ADD:
        return '+';
    case keys::KEY_SUBTRACT:
        return '-';
    case keys::KEY_DECIMAL:
        return '.';
    default:
        break;
    }
    // Relies on the ten numpad codes being consecutive: KEY_NUMPAD7 lies 7 above KEY_NUMPAD0 and
    // gives '7'.
    if (keyCode >= keys::KEY_NUMPAD0 && keyCode <= keys::KEY_NUMPAD9)
        return static_cast<std::uint16_t>('0' + (keyCode - keys::KEY_NUMPAD0));
    return static_cast<std::uint16_t>(key);
}

} // namespace

HostKeyInput translateHostKey(char16_t key, int keyCode, int modifiers, SurrogatePairing& pairing)
{
    const bool command = (modifiers & keys::kCommandKey) != 0;
    const bool alt = (modifiers & keys::kAlternateKey) != 0;
    // The flags are rebuilt one by one because Command and Alt trade places: the host's Shift +
    // Command is 1 + 4, the editor's is 1 + 2.
    const int bits = ((modifiers & keys::kShiftKey) != 0 ? kModifierShift : 0) |
                     (command ? kModifierControl : 0) | (alt ? kModifierAlt : 0);
    HostKeyInput input;
    input.key = editorKeyOf(keyCode);
    if (input.key == kEditorKeyNone) {
        const std::uint32_t c = pairing.feed(characterOf(key, keyCode));
        if (c == kAwaitingLowSurrogate) {
            input.kind = HostKeyInput::kPending;
            return input;
        }
        if (command && !alt && (c == 'A' || c == 'a'))
            input.key = kEditorKeySelectAll;
        else if (command && !alt && (c == 'V' || c == 'v'))
            input.key = kEditorKeyPaste;
        else {
            input.kind = c < 0x20 || command ? HostKeyInput::kIgnored : HostKeyInput::kCharacter;
            input.character = c;
            return input;
        }
    }
    // Reached by the looked-up keys and by select all and paste; the other outcomes have returned
    // with modifiers still 0.
    input.kind = HostKeyInput::kKey;
    input.modifiers = bits;
    return input;
}

} // namespace ktr
