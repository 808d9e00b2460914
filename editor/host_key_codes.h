#pragma once
// The host's key codes and modifier flags of IPlugView::onKeyDown: the SDK's
// virtual key codes (KEY_BACK = 1 onward) and KeyModifier bits. Builds against
// an SDK that ships its key-code header use that header's definitions.

#if __has_include("pluginterfaces/base/keycodes.h")
#include "pluginterfaces/base/keycodes.h"

namespace ktr::hostkeys {
using Steinberg::KeyModifier;
using Steinberg::VirtualKeyCodes;
using namespace Steinberg; // KEY_* and k*Key
} // namespace ktr::hostkeys

#else

namespace ktr::hostkeys {

// In the SDK's order; the codes after KEY_DIVIDE are not read by the editor.
enum VirtualKeyCodes {
    KEY_BACK = 1,
    KEY_TAB,
    KEY_CLEAR,
    KEY_RETURN,
    KEY_PAUSE,
    KEY_ESCAPE,
    KEY_SPACE,
    KEY_NEXT,
    KEY_END,
    KEY_HOME,

    KEY_LEFT,
    KEY_UP,
    KEY_RIGHT,
    KEY_DOWN,
    KEY_PAGEUP,
    KEY_PAGEDOWN,

    KEY_SELECT,
    KEY_PRINT,
    KEY_ENTER,
    KEY_SNAPSHOT,
    KEY_INSERT,
    KEY_DELETE,
    KEY_HELP,
    KEY_NUMPAD0,
    KEY_NUMPAD1,
    KEY_NUMPAD2,
    KEY_NUMPAD3,
    KEY_NUMPAD4,
    KEY_NUMPAD5,
    KEY_NUMPAD6,
    KEY_NUMPAD7,
    KEY_NUMPAD8,
    KEY_NUMPAD9,
    KEY_MULTIPLY,
    KEY_ADD,
    KEY_SEPARATOR,
    KEY_SUBTRACT,
    KEY_DECIMAL,
    KEY_DIVIDE,
};

enum KeyModifier {
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2, // Ctrl on Windows
    kControlKey = 1 << 3, // Ctrl on macOS
};

} // namespace ktr::hostkeys

#endif
