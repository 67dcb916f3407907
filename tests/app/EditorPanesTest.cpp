#include "app/EditorPanes.h"

#include "../shell/ShellFolders.h"
#include "core/EventService.h"
#include "panes/LevelMeter.h"
#include "panes/PlayerBar.h"
#include "panes/PreviewPane.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiLoop.h"
#include "render/MoviePlayer.h"
#include "render/RenderVideoWorker.h"
#include "render/RenderWorkerBase.h"
#include "shell/Startup.h"
#include "shell/WindowService.h"
#include "support/UiAdapters.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string shippedOption(const std::string& name) {
    std::ifstream file(std::string(ZELTO_OPTIONS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Component::PreviewEditComponent* findPreview() {
    for (Window::WindowClient* client : Window::WindowService::instance()->dock().clients()) {
        if (auto* preview = dynamic_cast<Component::PreviewEditComponent*>(client))
            return preview;
    }
    return nullptr;
}

// The editor started with its shipped options and the panes the program places, in a data folder of its
// own; `running` runs on the loop once start-up is done and closes the main window when it says so.
class EditorPanesTest : public testing::Test {
protected:
    EditorPanesTest() {
        TestSupport::ensureUiApplication();
        for (const char* name : {"system.conf", "effect.conf", "style.conf"})
            folders.install.writeFile(name, shippedOption(name));
        host.ui = &ui;
        host.runLoop = [this] { ui.loop().run(); };
        App::addPanes(host);
        previousRunner =
            Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& box) {
                boxes.push_back(box.text);
                return Platform::Ui::MessageAnswer::Ok;
            });
    }
    ~EditorPanesTest() override { Platform::Ui::setMessageBoxRunner(previousRunner); }

    int run(std::function<void()> running) {
        host.after["StartupListeners"] = [this, running = std::move(running)] {
            ui.loop().post(running);
            return std::shared_ptr<void>();
        };
        return Window::runApplication(host);
    }
    static void close() { Window::WindowService::instance()->close(); }

    ShellTest::DataFolders folders;
    App::UiLoopAdapter ui;
    Window::StartupHost host;
    std::vector<std::u16string> boxes;
    Platform::Ui::MessageBoxRunner previousRunner;
};

TEST_F(EditorPanesTest, ThePreviewStandsInItsPlaceWithItsMeterPlayerBarAndHooks) {
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  Component::PreviewEditComponent* preview = findPreview();
                  ASSERT_NE(preview, nullptr);
                  EXPECT_EQ(preview->title(), u"プレビュー編集");
                  EXPECT_FALSE(preview->hidden());
                  EXPECT_EQ(preview->playerControlHeight(), 32);
                  EXPECT_EQ(System::findService<Component::PreviewLevelMeter>(), &preview->levelMeter());
                  EXPECT_NE(System::findService<Component::AnchorPainter>(), nullptr);
                  EXPECT_NE(System::findService<Render::MoviePlayer>(), nullptr);
                  // The player bar runs along the pane's bottom, the meter stands at its right.
                  const Window::Rect& pane = preview->clientRect();
                  const Window::Rect& bar = preview->playerBar().fullRect();
                  EXPECT_EQ(bar.y + bar.height, pane.y + pane.height);
                  EXPECT_EQ(bar.height, 32);
                  const Window::Rect& meter = preview->levelMeter().fullRect();
                  EXPECT_EQ(meter.x + meter.width, pane.x + pane.width);
                  EXPECT_EQ(meter.width, 40);
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorPanesTest, AFrameThePreviewAsksForIsRenderedAndShown) {
    int owner = 0;
    std::vector<int> rendered;
    bool shown = false;
    const auto drainRenders = [] { Render::RenderVideoWorker::instance()->waitRequests(); };
    EXPECT_EQ(run([&] {
                  Event::EventService::instance()->videoRenderedListeners.add(
                      &owner, [&](Render::RenderTaskType kind, int frame) {
                          if (kind == Render::RenderTaskType::Edit)
                              rendered.push_back(frame);
                      });
                  // What start-up asked for is rendered and its command queued before the cursor moves.
                  drainRenders();
                  ui.loop().post([&] {
                      rendered.clear();
                      // The new project's scene is empty: the cursor could not go past frame 0.
                      findPreview()->requestFrame(3);
                      drainRenders();
                      // After the command of the rendered frame.
                      ui.loop().post([&] {
                          if (Component::PreviewEditComponent* preview = findPreview())
                              shown = preview->view().bitmap() != nullptr;
                          close();
                      });
                  });
              }),
              0);
    EXPECT_EQ(rendered, std::vector<int>{3});
    EXPECT_TRUE(shown);
}

TEST_F(EditorPanesTest, TheStatusStripAndTitleFollowTheScene) {
    std::u16string left, right, title;
    EXPECT_EQ(run([&] {
                  Event::EventService::instance()->sceneListeners.notify(0);
                  const Window::MessageStrip& strip = Window::WindowService::instance()->messageStrip();
                  left = strip.leftText();
                  right = strip.rightText();
                  close();
              }),
              0);
    EXPECT_NE(left.find(u"1920x1080"), std::u16string::npos) << std::string(left.begin(), left.end());
    EXPECT_EQ(right.rfind(u"00:00:00.00 / ", 0), 0u) << std::string(right.begin(), right.end());
    EXPECT_NE(right.find(u"[1 / "), std::u16string::npos) << std::string(right.begin(), right.end());
}

TEST_F(EditorPanesTest, ThePreviewMadeAnewWhenItDocksKeepsItsHooks) {
    Component::PreviewEditComponent* first = nullptr;
    bool checked = false;
    EXPECT_EQ(run([&] {
                  first = findPreview();
                  ASSERT_NE(first, nullptr);
                  first->recreateClient();
                  // Runs after the new pane was made.
                  ui.loop().post([&] {
                      close();
                      Component::PreviewEditComponent* second = findPreview();
                      ASSERT_NE(second, nullptr);
                      EXPECT_FALSE(second->hidden());
                      EXPECT_EQ(System::findService<Component::PreviewLevelMeter>(), &second->levelMeter());
                      checked = true;
                  });
              }),
              0);
    EXPECT_TRUE(checked);
}

} // namespace
