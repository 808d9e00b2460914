// HostServices for tests: records what the model asks for. A resize request
// can behave like a host that calls the view's onSize from inside it.
#pragma once

#include "editor/editor_ui.h"

#include <string>
#include <vector>

namespace ktr::test {

class FakeHost final : public ui::HostServices {
public:
    ui::EditorUi* ui = nullptr;   // set to let requestResize resize the model
    bool acceptResize = true;
    int workArea = 1080;
    int invalidations = 0;
    int cursor = -1;
    std::vector<int> resizeRequests;
    std::vector<bool> focusRequests;
    std::vector<std::string> opened;
    std::string clipboard;

    void invalidate() override { ++invalidations; }
    void setCursor(int shape) override { cursor = shape; }
    bool requestResize(int height) override
    {
        resizeRequests.push_back(height);
        if (!acceptResize)
            return false;
        if (ui != nullptr)
            ui->setWindowHeight(height, true);
        return true;
    }
    void openFolder(const std::string& path) override { opened.push_back(path); }
    void openUrl(const std::string& address) override { opened.push_back(address); }
    int workAreaHeight() override { return workArea; }
    void setFocus(bool wanted) override { focusRequests.push_back(wanted); }
    std::string clipboardText() override { return clipboard; }
};

} // namespace ktr::test
