// EditorUi: the editor's model, one per open view, on the host's UI thread.
//
// It lays out the four collapsible sections (DECLICK, DECRACKLE, NOISE
// REDUCTION, TREBLE RECOVERY), negotiates the window height with the host,
// scrolls, paints the whole window into a Canvas and handles mouse and
// keyboard input. It needs no window: the view builds it in its constructor
// and reaches it with the calls below; the model reaches the view only
// through HostServices and changes parameters only through the controller's
// setParamFromUi (a fader drag is one begin ... end edit gesture).
//
// Geometry is in window pixels at scale 1: a fixed top bar of 76 pixels, then
// the sections in content coordinates (window y = content y - scroll + 76).
//
// Construction      layout, then the first-run About panel: it opens when the
//                   settings file has not recorded this version; the version
//                   is recorded once the panel is shown (onWindowShown), so a
//                   view that is never attached does not use it up.
// Layout, heights   layoutSections, sectionHeaderRect, toggleSection,
//                   preferredHeight, initialHeight, requestHeight,
//                   setWindowHeight (the view reports every size; a host
//                   resize is kept as the user's height only when it is not
//                   taller than the content + 74), maxScroll, scrollTo,
//                   toContentY, toWindowY
// Painting          paint: the main panel, then the About panel, the popup
//                   menu and the message dialog when open. Painting changes
//                   nothing but the typing field's horizontal scroll.
// Input             onMouseDown / Move / Up / Leave / Wheel, onKey (false
//                   when nothing takes the key), onChar, onFocusLost,
//                   wantsKeyboard, updateHover (sets the cursor)
#pragma once

#include "editor/canvas/rect.h"
#include "editor/host_services.h"
#include "editor/ui_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ktr {
class Canvas;
class Controller;
} // namespace ktr

namespace ktr::ui {

using ktr::Rect;

inline constexpr int kEditorWidth = 614;
inline constexpr int kTopBarHeight = 76;
inline constexpr int kSectionCount = 4;
inline constexpr int kSectionHeaderHeight = 30;
inline constexpr int kContentHeightAllOpen = 942;
inline constexpr int kMinWindowHeight = 136;
inline constexpr int kMaxWindowHeight = 1018;
inline constexpr int kScrollAreaWidth = 604; // the scrollbar strip lies right of it

// The program version the About panel is shown for once.
inline constexpr const char* kProgramVersion = "1.9.7";

class EditorUi {
public:
    EditorUi(Controller* controller, HostServices* host);
    ~EditorUi();
    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;

    // Layout, window heights and scrolling.
    void layoutSections();
    Rect sectionHeaderRect(int section) const;
    void toggleSection(int section);
    int initialHeight();
    int preferredHeight() const;
    bool requestHeight(int height);
    void setWindowHeight(int height, bool fromHost);
    int maxScroll() const;
    void scrollTo(int offset);
    int toContentY(int windowY) const;
    int toWindowY(int contentY) const;
    // The view's window has painted for the first time: a first-run About
    // panel that is still open counts as seen from now on.
    void onWindowShown();

    // Painting.
    void paint(Canvas& canvas);
    void paintMainPanel(Canvas& canvas);
    void paintAbout(Canvas& canvas) const;
    void paintMenu(Canvas& canvas) const;
    void paintMessage(Canvas& canvas) const;
    void paintTextEntry(Canvas& canvas, float x, float y, float width, float height, bool centred);

    // Mouse and keyboard.
    void onMouseDown(int x, int y, bool isDouble);
    void onMouseMove(int x, int y);
    void onMouseUp(int x, int y);
    void onMouseLeave();
    void onMouseWheel(int x, int y, float notches);
    bool onKey(int key, int modifiers);
    bool onChar(std::uint32_t codePoint);
    void onFocusLost();
    bool wantsKeyboard() const;
    void toggleParameter(int paramId);
    double paramValue(int paramId) const;
    int faderAt(int x, int y) const;
    int valueTextAt(int x, int y) const;
    void dragFader(int fader, int y);
    void stepFader(int fader, int steps);
    void updateHover(int x, int y);

    // Typing a fader value or a preset name.
    void beginTextEntry(int field);
    void endTextEntry(bool commit);
    void insertText(const std::u32string& text);
    void deleteChar(bool forward);
    void stepTypedValue(int steps);

    // Popup menus, the message dialog and the window-size menu.
    void openMenu(int x, int y, int minWidth, std::vector<MenuItem> items, std::function<void(int)> onChoose);
    int menuItemAt(int x, int y) const;
    void showMessage(std::string text, std::vector<std::string> buttons, int defaultButton,
                     std::function<void(int)> onButton);
    int messageButtonAt(int x, int y) const;
    void showWindowSizeMenu();
    void onWindowSizeChosen(int id);

    // Presets.
    void showPresetMenu();
    void onPresetMenuChosen(int id);
    void resetToDefaults();
    void confirmDeletePreset();
    bool isPresetModified() const;
    void snapshotPresetValues();
    std::string currentPresetNameUtf8() const;
    void savePreset(const std::string& name, bool askBeforeOverwrite);
    void loadPreset(const std::string& name);

    // The model's state, in this order; the view and the painters read it.
    Controller* controller;
    HostServices* host;
    std::int32_t sectionTop[kSectionCount];
    std::int32_t sectionBottom[kSectionCount];
    bool collapsed[kSectionCount];
    std::int32_t contentHeight;
    std::int32_t windowHeight;
    std::int32_t scrollOffset;
    std::int32_t draggedFader;
    bool scrollbarDragging;
    std::int32_t dragStartY;
    std::int32_t dragStartScroll;
    bool aboutOpen;
    bool infoHover;
    bool aboutLinkHover;
    std::int32_t mouseX;
    std::int32_t mouseY;
    TextEntry textEntry;
    PopupMenu menu;
    MessageDialog message;
    std::vector<std::string> presetNames;

    // Parameter of the fader drag whose edit gesture is open, -1 none: the
    // host sees one beginEdit on the press and one endEdit on the release.
    std::int32_t gestureParam;
    // The About panel was opened by the first-run rule and not yet shown.
    bool aboutShownPending;

private:
    void clampScroll(int requested);
    void endFaderGesture();
    void setFaderValue(int fader, double normalized);
    bool pressTopBar(int x, int y);
    void pressScrollbar(int y);
    void pressSectionArea(int x, int y, bool isDouble);
    bool pressAbout(int x, int y);
    int faderHit(int x, int y, bool valueBox) const;
    void chooseMenuItem(int index);
    int windowSizeHeight(int id) const;
    void closeMessage(int button);
    bool menuKey(int key);
    // Typing: a press inside the running field's box, and the editing keys.
    void pressInTextEntry(int x, bool isDouble);
    float textEntryStart() const;
    bool typingKey(int key, int modifiers);
};

} // namespace ktr::ui
