#pragma once
// translateHostKey: one IPlugView::onKeyDown call (character unit, the host's
// virtual key code, its modifier flags) as what the editor model receives.
//
//   KEY_BACK 3, KEY_TAB 11, KEY_RETURN / KEY_ENTER 1, KEY_ESCAPE 2, KEY_END 8,
//   KEY_HOME 7, KEY_LEFT 5, KEY_UP 9, KEY_RIGHT 6, KEY_DOWN 10, KEY_DELETE 4;
//   KEY_SPACE, KEY_NUMPAD0..9, KEY_ADD, KEY_SUBTRACT, KEY_DECIMAL are the
//   characters ' ', '0'..'9', '+', '-', '.'; any other code: the character
//   unit. Command (Ctrl on Windows) with 'A' / 'a' is key 12 (select all) and
//   with 'V' / 'v' key 13 (paste), only with Alt up: Ctrl+Alt is AltGr, which
//   types characters. Characters below 0x20 or with Command held stay with
//   the host. A high surrogate waits for its low half (kind Pending).
// Editor modifier bits: 1 Shift, 2 Command, 4 Alt.

#include "editor/platform/window_input.h"

#include <cstdint>

namespace ktr {

struct HostKeyInput {
    enum Kind { kIgnored, kPending, kKey, kCharacter };
    Kind kind = kIgnored;
    int key = kEditorKeyNone;    // kKey
    int modifiers = 0;           // kKey: editor modifier bits
    std::uint32_t character = 0; // kCharacter: one code point
};

HostKeyInput translateHostKey(char16_t key, int keyCode, int modifiers, SurrogatePairing& pairing);

} // namespace ktr
