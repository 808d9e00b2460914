// Typing a fader value or the preset name in place: starting and ending an
// entry, editing the text, stepping a typed value, the editing keys and caret
// placement by a press. Positions are code-point indices throughout.
#include "editor/editor_ui.h"

#include "editor/canvas/canvas.h"
#include "editor/fader_columns.h"
#include "editor/fader_table.h"
#include "editor/platform/window_input.h"
#include "editor/preset_names.h"
#include "editor/typed_value.h"
#include "plugin/controller.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

namespace {

// Rejects the control characters and DEL, so line breaks and tabs in pasted text vanish and the
// entry stays on one line.
bool isTypable(char32_t c)
{
    return c >= 32 && c != 127;
}

} // namespace

float typedTextWidth(const std::u32string& text, int count)
{
    // The prefix is measured as a whole; substr cuts a count beyond the end back to the text's
    // length.
    return Canvas::measureText(utf32ToUtf8(std::u32string_view(text).substr(0, count)), kFontMonoSemiBold, 13);
}

// Ends a running entry first, by the same rule as Tab: a fader value is committed, a preset name
// is dropped. The new text starts fully selected, anchor at 0 and caret at the end, so the first
// typed character replaces it.
void EditorUi::beginTextEntry(int field)
{
    if (field != kPresetNameField && (field < 0 || field >= kFaderCount))
        return;
    if (textEntry.field != kNoTextField)
        endTextEntry(textEntry.field >= 0);
    textEntry = TextEntry{};
    textEntry.field = field;
    if (field == kPresetNameField) {
        textEntry.text = utf8ToUtf32(currentPresetNameUtf8());
    } else {
        const double shown = faderToDisplay(field, paramValue(kFaderSpecs[field].paramId));
        textEntry.text = utf8ToUtf32(formatFaderValue(field, shown, false));
    }
    textEntry.anchor = 0;
    textEntry.caret = static_cast<std::int32_t>(textEntry.text.size());
    host->setFocus(true);
    host->invalidate();
}

// Takes text and field out and resets the record before committing, so code reached from the
// commit finds no entry open, and a nested call returns at the first check.
void EditorUi::endTextEntry(bool commit)
{
    if (textEntry.field == kNoTextField)
        return;
    const std::u32string text = std::move(textEntry.text);
    const int field = textEntry.field;
    textEntry = TextEntry{};
    // An open menu, message or about box keeps the keyboard focus.
    if (!menu.open && !message.open && !aboutOpen)
        host->setFocus(false);
    if (commit) {
        if (field == kPresetNameField) {
            const std::string name = sanitizePresetName(text);
            // A name with nothing left after sanitizing is not saved.
            if (!name.empty())
                savePreset(name, true);
        } else if (double v = 0; typedCommitValue(field, text, v)) {
            controller->setParamFromUi(static_cast<ParamId>(kFaderSpecs[field].paramId), displayToFader(field, v));
        }
    }
    host->invalidate();
}

// Replaces the selection, or inserts at the caret when the two indices are equal. The limits treat
// long input differently: a name is cut to fit, a value is refused whole, since a shortened number
// would be another number.
void EditorUi::insertText(const std::u32string& input)
{
    if (textEntry.field == kNoTextField)
        return;
    TextEntry& e = textEntry;
    const int lo = std::min(e.caret, e.anchor);
    const int hi = std::max(e.caret, e.anchor);
    std::u32string kept;
    for (const char32_t c : input)
        if (isTypable(c))
            kept.push_back(c);
    // The selected part is about to go, so it does not count: a name of 60 with 5 selected still
    // has room for 5.
    const int remaining = static_cast<int>(e.text.size()) - (hi - lo);
    if (e.field == kPresetNameField) {
        const int room = kPresetNameMaxLength - remaining;
        if (room <= 0)
            return;
        if (static_cast<int>(kept.size()) > room)
            kept.resize(room);
    } else if (remaining + static_cast<int>(kept.size()) > kValueTextMaxLength) {
        return;
    }
    e.text.replace(lo, hi - lo, kept);
    e.caret = e.anchor = lo + static_cast<int>(kept.size());
    host->invalidate();
}

// Both delete keys end here. A selection is erased whatever the direction; otherwise the range is
// first widened by one. With "abc" and the caret at 2, backward erases "b" and leaves the caret at
// 1, forward erases "c" and leaves it at 2.
void EditorUi::deleteChar(bool forward)
{
    TextEntry& e = textEntry;
    int lo = std::min(e.caret, e.anchor);
    int hi = std::max(e.caret, e.anchor);
    if (lo == hi) {
        if (forward ? hi >= static_cast<int>(e.text.size()) : lo <= 0)
            return;
        forward ? ++hi : --lo;
    }
    e.text.erase(lo, hi - lo);
    e.caret = e.anchor = lo;
    host->invalidate();
}

// The result tells whether the character was consumed, which it is even when insertText refuses it
// for length.
bool EditorUi::onChar(std::uint32_t codePoint)
{
    if (textEntry.field == kNoTextField || !isTypable(codePoint))
        return false;
    insertText(std::u32string(1, static_cast<char32_t>(codePoint)));
    return true;
}

void EditorUi::stepTypedValue(int steps)
{
    const int fader = textEntry.field;
    if (fader < 0)
        return;
    // Step from what a commit would set, so Low-pass "off" steps down to
    // 20.0 and "5000" (5.0 kHz) up to 5.1.
    double v = 0;
    // Text that sets nothing steps from the parameter's current value instead.
    if (!typedCommitValue(fader, textEntry.text, v))
        v = faderToDisplay(fader, paramValue(kFaderSpecs[fader].paramId));
    v = stepDisplayValue(fader, v, steps);
    // Only the text changes here; the parameter follows when the entry is committed.
    textEntry.text = utf8ToUtf32(formatFaderValue(fader, v, false));
    textEntry.anchor = 0;
    textEntry.caret = static_cast<std::int32_t>(textEntry.text.size());
    host->invalidate();
}

// Returns false only for select-all and paste without Control, leaving those keys to the caller.
// Every other key counts as consumed, even one that does nothing here.
bool EditorUi::typingKey(int key, int modifiers)
{
    TextEntry& e = textEntry;
    const bool shift = (modifiers & kModifierShift) != 0;
    const int length = static_cast<int>(e.text.size());
    const bool selection = e.caret != e.anchor;
    switch (key) {
    case kEditorKeyReturn:
        endTextEntry(true);
        return true;
    case kEditorKeyEscape:
        endTextEntry(false);
        return true;
    case kEditorKeyTab:
        // A value is kept; a name is saved only by Return.
        endTextEntry(e.field >= 0);
        return true;
    case kEditorKeyBackspace:
    case kEditorKeyDelete:
        deleteChar(key == kEditorKeyDelete);
        return true;
    case kEditorKeyUp:
    case kEditorKeyDown:
        if (e.field >= 0)
            stepTypedValue(key == kEditorKeyUp ? 1 : -1);
        return true;
    case kEditorKeySelectAll:
    case kEditorKeyPaste:
        if ((modifiers & kModifierControl) == 0)
            return false;
        if (key == kEditorKeyPaste) {
            insertText(utf8ToUtf32(host->clipboardText()));
        } else {
            e.anchor = 0;
            e.caret = length;
            host->invalidate();
        }
        return true;
    default:
        break;
    }
    if (key == kEditorKeyLeft || key == kEditorKeyRight) {
        // Without Shift an arrow collapses the selection to its edge instead of moving: for 2 to
        // 5, Left gives 2 and Right gives 5. With Shift the anchor stays and the caret moves on.
        if (selection && !shift) {
            e.caret = key == kEditorKeyLeft ? std::min(e.caret, e.anchor) : std::max(e.caret, e.anchor);
        } else {
            e.caret = key == kEditorKeyLeft ? std::max(0, std::min(e.caret - 1, length)) : std::min(e.caret + 1, length);
        }
        if (!shift)
            e.anchor = e.caret;
    } else if (key == kEditorKeyHome || key == kEditorKeyEnd) {
        e.caret = key == kEditorKeyHome ? 0 : length;
        if (!shift)
            e.anchor = e.caret;
    }
    host->invalidate();
    return true;
}

// The x where the text's first character starts; needs an open entry, since any field but the name
// is used as a fader index.
float EditorUi::textEntryStart() const
{
    const TextEntry& e = textEntry;
    if (e.field == kPresetNameField)
        return 62 + 9 - e.scroll;
    const int fader = e.field;
    const int bw = valueBoxWidth(fader);
    const float left = static_cast<float>(faderCenterX(fader) - bw / 2);
    const float full = typedTextWidth(e.text, static_cast<int>(e.text.size()));
    // Text that leaves 3 pixels on each side is centred: a box of 50 and a text of 30 start 10 in.
    // At exactly bw - 6 this gives 3, the same start as the scrolled case below with scroll 0.
    if (full <= static_cast<float>(bw - 6))
        return left + (static_cast<float>(bw) - full) / 2;
    return left + 3 - e.scroll;
}

void EditorUi::pressInTextEntry(int x, bool isDouble)
{
    TextEntry& e = textEntry;
    const int length = static_cast<int>(e.text.size());
    if (isDouble) {
        e.anchor = 0;
        e.caret = length;
        return;
    }
    const float start = textEntryStart();
    int best = 0;
    float bestDistance = std::fabs(start - static_cast<float>(x));
    // Picks the character boundary nearest the press. With boundaries at 100, 108 and 116, a press
    // at 105 gives index 1; the strict comparison leaves a tie with the earlier boundary.
    for (int i = 1; i <= length; ++i) {
        const float d = std::fabs(start + typedTextWidth(e.text, i) - static_cast<float>(x));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    e.caret = e.anchor = best;
}

} // namespace ktr::ui
