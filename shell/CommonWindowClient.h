#pragma once

#include "controls/TitleHeaderControl.h"
#include "controls/WindowRenderTarget.h"
#include "core/Provider.h"
#include "platform/ui/ForeignWindow.h"
#include "plugin/CommonPluginService.h"

#include <memory>
#include <string>
#include <vector>

namespace Plugin {

// What a plug-in pane's bases are made with: its settings section, "Window." and the name.
struct CommonWindowClientParams {
    explicit CommonWindowClientParams(const std::u16string& name);
    std::string settingsSection;
};

// The pane that hosts a general plug-in's window: a title strip on top and the plug-in's window over
// the rest, shown at the pane's first paint while the pane is shown. It never floats, and owns nothing of
// the plug-in's window. UI thread only.
class CommonWindowClient : private CommonWindowClientParams, public Window::WindowClientRenderTarget {
public:
    CommonWindowClient(const std::u16string& name, HWND window);
    ~CommonWindowClient() override;

    void procPaint() override;
    void procMove() override;
    void setShow(bool show) override;
    // Refuses: "not support floating window".
    void recreateClient() override;

    // Where the plug-in's window goes: the pane below its title strip.
    Window::Rect windowRect() const;
    bool windowShown() const { return windowShown_; }

private:
    void placeWindow();

    std::unique_ptr<Control::TitleHeaderControl> title_;
    std::unique_ptr<Platform::Ui::ForeignWindow> window_;
    bool windowShown_ = false;
};

// Makes the panes that general plug-ins register and keeps them until it goes. UI thread only.
class CommonWindowClientHost final : public CommonWindowClients {
public:
    void registerWindowClient(const std::u16string& name, HWND window) override;
    void clear() { panes_.clear(); }
    const std::vector<std::unique_ptr<CommonWindowClient>>& panes() const { return panes_; }

private:
    std::vector<std::unique_ptr<CommonWindowClient>> panes_;
    System::Provider<CommonWindowClients> provider_{*this};
};

} // namespace Plugin
