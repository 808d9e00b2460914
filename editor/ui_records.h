// Plain records of the editor model's overlays and typing field.
//
//   TextEntry      what is being typed: field -1 none, -2 the preset name,
//                  0..16 a fader index; text as code points, caret and
//                  selection anchor as code-point indices, horizontal scroll
//   MenuItem       one row of a popup menu (new: enabled, unchecked, id 0)
//   PopupMenu      the one popup menu: rows, box in window pixels, row
//                  scroll, hover row (-1 none) and the choice callback
//   MessageDialog  the one modal message: text, button labels (button 0 is
//                  the rightmost), hover (-1 none), default button, callback
//   isMenuItemSelectable(items, i)  i is in range, not a separator, enabled
// A fresh record is the closed or idle state; opening an overlay replaces the
// whole record, so nothing of an earlier one survives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ktr::ui {

inline constexpr int kNoTextField = -1;
inline constexpr int kPresetNameField = -2;
inline constexpr int kPresetNameMaxLength = 60;
inline constexpr int kValueTextMaxLength = 24;

struct TextEntry {
    std::int32_t field = kNoTextField;
    std::u32string text;
    std::int32_t caret = 0;
    std::int32_t anchor = 0;
    float scroll = 0.0f;
};

struct MenuItem {
    std::string label;
    std::string rightText;
    std::int32_t id = 0;
    bool checked = false;
    bool enabled = true;
    bool separator = false;
};

struct PopupMenu {
    bool open = false;
    std::vector<MenuItem> items;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t scroll = 0;
    std::int32_t contentHeight = 0;
    std::int32_t hover = -1;
    std::function<void(int)> onChoose;
};

bool isMenuItemSelectable(const std::vector<MenuItem>& items, int index);

struct MessageDialog {
    bool open = false;
    std::string text;
    std::vector<std::string> buttons;
    std::int32_t hover = -1;
    std::int32_t defaultButton = 0;
    std::function<void(int)> onButton;
};

} // namespace ktr::ui
