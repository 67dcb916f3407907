#include "app/EditorPanes.h"

#include "effect/EffectBase.h"
#include "media/FontManager.h"
#include "panes/AnchorControl.h"
#include "panes/BlockHeader.h"
#include "panes/ColorSettingComponent.h"
#include "panes/EditComponent.h"
#include "panes/EffectBlock.h"
#include "panes/ExplorerPane.h"
#include "panes/LogPane.h"
#include "panes/ObjectListPane.h"
#include "panes/ObjectMenu.h"
#include "panes/PlayerBar.h"
#include "panes/PreviewAnchorPainter.h"
#include "panes/PreviewPane.h"
#include "panes/PreviewSources.h"
#include "panes/RegistryMenus.h"
#include "panes/SceneListPane.h"
#include "panes/SettingComponent.h"
#include "panes/StatusComponent.h"
#include "panes/TempoGridDialog.h"
#include "panes/TextSettingComponent.h"
#include "panes/TimeSettingComponent.h"
#include "platform/ui/UiLoop.h"
#include "render/MoviePlayer.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "shell/MenuDefinitionPopup.h"
#include "shell/Startup.h"
#include "shell/WindowService.h"
#include "timeline/EditService.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace App {

namespace {

Window::WindowService& windowService() {
    auto* window = Window::WindowService::instance();
    assert(window && "the panes come after the main window");
    return *window;
}

// The status texts on the main window's bottom strip and the project's name in its title.
class WindowStatusOutput final : public Component::StatusOutput {
public:
    void setStatusText(const std::u16string& left, const std::u16string& right) override {
        windowService().messageStrip().setText(&left, &right);
    }
    const std::u16string& windowTitle() const override { return title_; }
    void setWindowTitle(const std::u16string& title) override {
        title_ = title;
        windowService().mainWindow().setTitle(title);
    }

private:
    // The main window opens with the product's name.
    std::u16string title_ = Component::StatusComponent::ProductName;
};

// The timeline pane, then the status component, which follows the cursor and the scene beside it.
class TimelinePieces {
public:
    TimelinePieces() {
        Component::EditComponent::instance() = std::make_unique<Component::EditComponent>();
        status_.emplace(*Edit::EditService::instance(), output_);
    }
    ~TimelinePieces() {
        status_.reset();
        // The slot, not the pane: the pane may have been made anew since.
        Component::EditComponent::instance().reset();
    }
    TimelinePieces(const TimelinePieces&) = delete;
    TimelinePieces& operator=(const TimelinePieces&) = delete;

private:
    WindowStatusOutput output_;
    std::optional<Component::StatusComponent> status_;
};

// The preview pane on the render workers and the movie player, with the painter of its anchors. A pane
// that floats or docks is made anew from the loop, since the request comes from one of its own handlers.
class PreviewPieces : public std::enable_shared_from_this<PreviewPieces> {
public:
    PreviewPieces(Render::RenderVideoWorker& video, Render::RenderAudioWorker& audio,
                  Render::MoviePlayer* player)
        : renderer_(video, audio) {
        if (player)
            playback_.emplace(*player);
    }
    PreviewPieces(const PreviewPieces&) = delete;
    PreviewPieces& operator=(const PreviewPieces&) = delete;

    void make() {
        pane_ =
            std::make_unique<Component::PreviewEditComponent>(renderer_, playback_ ? &*playback_ : nullptr);
        pane_->rebuild = [pieces = weak_from_this()] {
            auto* loop = Platform::Ui::UiLoop::instance();
            assert(loop && "the pane is rebuilt from the UI loop");
            loop->post([pieces] {
                if (auto held = pieces.lock())
                    held->remake();
            });
        };
    }

private:
    void remake() {
        // The old pane goes first: it stores its layout, which the new one reads.
        pane_.reset();
        make();
        pane_->setShow(true);
        windowService().updateLayout();
    }

    Component::WorkerPreviewRenderer renderer_;
    std::optional<Component::PlayerPreviewPlayback> playback_;
    Component::SurfaceAnchorPainter painter_;
    std::unique_ptr<Component::PreviewEditComponent> pane_;
};

// The object setting pane, and the section it selects as the preview's anchors colour it. The slot, not
// the pane, is read each time: the pane is made anew when it floats or docks.
class SettingPieces final : public Anchor::SettingSectionState {
public:
    SettingPieces() {
        Component::SettingComponent::instance() = std::make_unique<Component::SettingComponent>();
    }
    ~SettingPieces() override { Component::SettingComponent::instance().reset(); }
    SettingPieces(const SettingPieces&) = delete;
    SettingPieces& operator=(const SettingPieces&) = delete;

    std::optional<int32_t> selectedSection() const override {
        const Component::SettingComponent* pane = Component::SettingComponent::instance().get();
        if (!pane || !pane->object())
            return std::nullopt;
        return pane->currentPoint;
    }
    int32_t sectionViewMode() const override {
        const Component::SettingComponent* pane = Component::SettingComponent::instance().get();
        return pane ? pane->options.sectionViewMode : Component::kSectionShown;
    }

private:
    System::Provider<Anchor::SettingSectionState> provider_{*this};
};

// A pane that remakes itself in its own slot (`Pane::instance()`) when it floats or docks.
template <typename Pane> class SlotPane {
public:
    SlotPane() { Pane::instance() = std::make_unique<Pane>(); }
    ~SlotPane() { Pane::instance().reset(); }
    SlotPane(const SlotPane&) = delete;
    SlotPane& operator=(const SlotPane&) = delete;
};

// The scene list pane in its slot. The shell lays the panes out without showing each: the rows come now.
class SceneListPieces : public SlotPane<Component::SceneListComponent> {
public:
    SceneListPieces() { Component::SceneListComponent::instance()->rebuild(); }
};

struct ExplorerPanes {
    ~ExplorerPanes() {
        while (!list.empty())
            list.pop_back();
    }
    std::vector<std::unique_ptr<Component::ExplorerPane>> list;
};

std::shared_ptr<void> makePreview() {
    auto* video = Render::RenderVideoWorker::instance();
    auto* audio = Render::RenderAudioWorker::instance();
    assert(video && audio && "the preview comes after the render workers");
    auto pieces = std::make_shared<PreviewPieces>(*video, *audio, System::findService<Render::MoviePlayer>());
    pieces->make();
    return pieces;
}

// The blocks' registry submenus: filters to add (behind the clicked block), inputs and outputs to switch
// to, and the entries of a block's own label; the object area's objects to add; the rows' movements,
// preset colours and fonts.
void fillRegistryMenus() {
    Component::effectMenuFiller() = [](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                                       int32_t list, uint8_t media, Effect::EffectBase* insertAt) {
        constexpr uint8_t kinds[] = {201, Effect::kKindInput, Effect::kKindOutput};
        assert(list >= 0 && list < 3);
        Menu::insertEffectMenu(menu, object, kinds[list], media, list == 0 ? insertAt : nullptr);
    };
    Component::switchMenuFiller() = [](Window::BaseMenu& menu, Component::SwitchMenu,
                                       const std::shared_ptr<Edit::Object>& object,
                                       const std::shared_ptr<Effect::EffectBase>& effect) {
        Menu::insertSiblingEffectMenu(menu, object, *effect);
    };
    Component::objectMenuFiller() = [](Window::BaseMenu& menu, int32_t layer, int32_t frame, int32_t code) {
        assert(code == 200 || code == 201);
        Menu::insertObjectMenu(menu, layer, frame, static_cast<uint8_t>(code));
    };
    Component::movementMenuFiller() = Menu::insertMovementMenu;
    Component::presetColorMenuFiller() = Menu::insertPresetColorMenu;
    Component::fontMenuFiller() = [](Window::BaseMenu& menu, const std::u16string& current,
                                     std::function<void(const std::u16string&)> choose) {
        Menu::insertFontMenu(
            menu, [choose = std::move(choose)](const Media::FontDefine& font) { choose(font.name); },
            current);
    };
}

} // namespace

void addPanes(Window::StartupHost& host) {
    fillRegistryMenus();
    host.after["WindowService"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<Component::TempoGridDialogService>());
    };
    host.panes["Window.edit"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<TimelinePieces>());
    };
    host.panes["Window.preview"] = makePreview;
    host.panes["Window.setting"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<SettingPieces>());
    };
    host.panes["Window.setting.time"] = [] {
        return std::static_pointer_cast<void>(
            std::make_shared<SlotPane<Component::EffectTimeSettingComponent>>());
    };
    host.panes["Window.setting.text"] = [] {
        return std::static_pointer_cast<void>(
            std::make_shared<SlotPane<Component::EffectTextSettingComponent>>());
    };
    host.panes["Window.scene.list"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<SceneListPieces>());
    };
    host.panes["Window.object.list"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<SlotPane<Component::ObjectListComponent>>());
    };
    host.panes["Window.log"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<SlotPane<Component::LogComponent>>());
    };
    host.panes["Window.explorer"] = [] {
        // Released last to first, so that the first pane, which saves the bookmarks, goes last.
        auto panes = std::make_shared<ExplorerPanes>();
        for (int32_t index = 0; index < Window::explorerWindowCount(); ++index)
            panes->list.push_back(std::make_unique<Component::ExplorerPane>(uint32_t(index)));
        return std::static_pointer_cast<void>(panes);
    };
    host.panes["Window.setting.color"] = [] {
        return std::static_pointer_cast<void>(
            std::make_shared<SlotPane<Component::EffectColorSettingComponent>>());
    };
}

} // namespace App
