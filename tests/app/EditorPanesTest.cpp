/*
 * Starts the whole editor inside the test process and checks the panes, menus and hooks that
 * start-up leaves behind. The fixture fills a data folder with the shipped options and catches
 * message boxes; its run() starts the application and posts the test's body onto the UI loop, and
 * returns the exit code once the main window has closed. A body works on the live services and
 * dock, while what is checked after run() must have been copied into locals of the test. The menu
 * helpers read the native Qt menus without showing them.
 */
#include "app/EditorPanes.h"

#include "../shell/ShellFolders.h"
#include "controls/Dialog.h"
#include "controls/WindowMenu.h"
#include "core/EventService.h"
#include "core/Text.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "objects/FigureLoad.h"
#include "panes/AnchorControl.h"
#include "panes/BlockHeader.h"
#include "panes/EffectBlock.h"
#include "panes/ExplorerPane.h"
#include "panes/LevelMeter.h"
#include "panes/LogPane.h"
#include "panes/ObjectDrop.h"
#include "panes/ObjectMenu.h"
#include "panes/PlayerBar.h"
#include "panes/PreviewPane.h"
#include "panes/RegistryMenus.h"
#include "panes/SettingComponent.h"
#include "panes/TextSettingComponent.h"
#include "panes/TimeSettingComponent.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiLoop.h"
#include "render/AnchorList.h"
#include "render/MoviePlayer.h"
#include "render/RenderVideoWorker.h"
#include "render/RenderWorkerBase.h"
#include "shell/Startup.h"
#include "shell/WindowService.h"
#include "support/UiAdapters.h"
#include "support/UiApplication.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads the whole file in binary mode, so its line ends reach the data folder unchanged. A file
// that cannot be opened gives an empty string and no error.
std::string shippedOption(const std::string& name) {
    std::ifstream file(std::string(ZELTO_OPTIONS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Walks the dock's clients and returns the first whose dynamic type is Pane or derives from it, or
// null. With several panes of one type the later ones are not reached, which is why the explorer
// test has a loop of its own.
template <typename Pane> Pane* findPane() {
    for (Window::WindowClient* client : Window::WindowService::instance()->dock().clients()) {
        if (auto* pane = dynamic_cast<Pane*>(client))
            return pane;
    }
    return nullptr;
}

// Looked up afresh at each use, because a preview can be replaced by a new one while the editor
// runs.
Component::PreviewEditComponent* findPreview() {
    return findPane<Component::PreviewEditComponent>();
}

// An image object from frame 0 to 100 on the first layer, cut at 40, focused as a click on the timeline does.
Edit::ObjectHandle focusImage() {
    // The section test counts on these frames: the object spans 0 to 100 and the cut at 40 makes
    // section 0 run from 0 to 40 and section 1 from 40 to 100.
    Edit::EditService& edit = *Edit::EditService::instance();
    Edit::Scene& scene = *edit.currentScene();
    Edit::ObjectHandle object;
    {
        // Under the edit lock: the render thread reads the layers meanwhile.
        Edit::UpdateSection scope = edit.beginUpdate();
        object = Edit::LayerObjectManager::createObject(scene, u"画像ファイル", 0, 0, 100);
        object->sections = {40};
        scene.updateLayerObjects();
    }
    // The update section has ended by here, so the focus change is an edit step of its own, after
    // the object is complete with its cut.
    edit.setFocusObject(object);
    return object;
}

// The items under the menu, submenus searched through: all of them, or only the checked ones.
std::vector<std::string> menuItems(const QMenu& menu, bool checkedOnly) {
    // Collects depth first, in menu order. A submenu adds its entries but not its own title, and
    // checkedOnly is tested on the entries alone: a checked entry is found even when the submenu
    // above it carries no mark.
    std::vector<std::string> items;
    for (const QAction* action : menu.actions()) {
        if (action->menu()) {
            const std::vector<std::string> inner = menuItems(*action->menu(), checkedOnly);
            items.insert(items.end(), inner.begin(), inner.end());
        } else if (!action->isSeparator() && (!checkedOnly || action->isChecked())) {
            items.push_back(action->text().toStdString());
        }
    }
    return items;
}

// Looks at the direct children only and wants the exact title. The result is null when there is
// none, so callers assert on it before they dereference it.
const QMenu* subMenu(const QMenu& menu, const char* title) {
    for (const QAction* action : menu.actions()) {
        if (action->menu() && action->text() == QString::fromUtf8(title))
            return action->menu();
    }
    return nullptr;
}

// The editor started with its shipped options and the panes the program places, in a data folder of its
// own; `running` runs on the loop once start-up is done and closes the main window when it says so.
class EditorPanesTest : public testing::Test {
protected:
    // Everything start-up reads or calls has to be in place before run(): the option files in the
    // install folder, the loop adapter and the panes in the host. A test that needs other options
    // overwrites the files after this and before run().
    EditorPanesTest() {
        TestSupport::ensureUiApplication();
        for (const char* name : {"system.conf", "effect.conf", "style.conf"})
            folders.install.writeFile(name, shippedOption(name));
        host.ui = &ui;
        // The application gives control to this loop, so posted test bodies run here on the UI
        // thread.
        host.runLoop = [this] { ui.loop().run(); };
        App::addPanes(host);
        // A real message box would wait for a click. This one notes its text and answers Ok at
        // once, and tests that expect a quiet start then check that boxes is empty.
        previousRunner =
            Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& box) {
                boxes.push_back(box.text);
                return Platform::Ui::MessageAnswer::Ok;
            });
    }
    // The runner is shared by the whole process and the fixture's lambda captures this, so the
    // former one must be back before the fixture goes.
    ~EditorPanesTest() override { Platform::Ui::setMessageBoxRunner(previousRunner); }

    // Hooks the body in behind the start-up step named "StartupListeners" and returns the
    // application's exit code, 0 in a good run. The body may capture locals of the test by
    // reference, because this does not return before the application has ended.
    int run(std::function<void()> running) {
        host.after["StartupListeners"] = [this, running = std::move(running)] {
            // Posted, not called: start-up is still under way at this point, and the body must
            // wait until the loop turns.
            ui.loop().post(running);
            // The empty pointer means that this step has nothing to keep alive.
            return std::shared_ptr<void>();
        };
        return Window::runApplication(host);
    }
    // The panes and services stay usable for the rest of the body that calls this. Most bodies
    // call it first, so that a failed ASSERT, which leaves the body early, still lets the
    // application end.
    static void close() { Window::WindowService::instance()->close(); }

    ShellTest::DataFolders folders;
    // Declared before host, which holds a pointer to it: members are destroyed in reverse order,
    // so the adapter outlives the host.
    App::UiLoopAdapter ui;
    Window::StartupHost host;
    // The texts of the message boxes raised so far, in order.
    std::vector<std::u16string> boxes;
    Platform::Ui::MessageBoxRunner previousRunner;
};

// Checks the placement by comparing edges of the client rectangles, and the hooks by comparing
// addresses.
TEST_F(EditorPanesTest, ThePreviewStandsInItsPlaceWithItsMeterPlayerBarAndHooks) {
    // An ASSERT inside the lambda returns from the lambda, not from the test. The flag is set on
    // the body's last line, so it also tells whether the body ran at all and to its end.
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  Component::PreviewEditComponent* preview = findPreview();
                  ASSERT_NE(preview, nullptr);
                  EXPECT_EQ(preview->title(), u"プレビュー編集");
                  EXPECT_FALSE(preview->hidden());
                  EXPECT_EQ(preview->playerControlHeight(), 32);
                  // The same address, not just some meter: whoever asks for the service must reach
                  // the meter this pane draws.
                  EXPECT_EQ(System::findService<Component::PreviewLevelMeter>(), &preview->levelMeter());
                  EXPECT_NE(System::findService<Component::AnchorPainter>(), nullptr);
                  EXPECT_NE(System::findService<Render::MoviePlayer>(), nullptr);
                  // The player bar runs along the pane's bottom, the meter stands at its right.
                  const Window::Rect& pane = preview->clientRect();
                  const Window::Rect& bar = preview->playerBar().fullRect();
                  // Bottom edges are compared, so the test holds for any pane size. A pane at y 20
                  // that is 500 high ends at 520, and its bar of 32 must then begin at 488.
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

// Each pane is reached in three ways, through the dock, its instance() and the service found by
// interface, and all three must give the same object. The time and text panes exist from the start
// but are hidden.
TEST_F(EditorPanesTest, TheSettingPanesStandInTheirPlacesWithTheirHooks) {
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  auto* setting = findPane<Component::SettingComponent>();
                  ASSERT_NE(setting, nullptr);
                  EXPECT_EQ(setting, Component::SettingComponent::instance().get());
                  EXPECT_EQ(setting->title(), u"オブジェクト設定");
                  EXPECT_EQ(System::findService<Edit::ObjectSettingView>(), setting);
                  auto* time = findPane<Component::EffectTimeSettingComponent>();
                  ASSERT_NE(time, nullptr);
                  EXPECT_EQ(time, Component::EffectTimeSettingComponent::instance().get());
                  EXPECT_EQ(time->title(), u"時間制御編集");
                  EXPECT_TRUE(time->hidden());
                  EXPECT_EQ(System::findService<Edit::TimeSettingView>(), time);
                  auto* text = findPane<Component::EffectTextSettingComponent>();
                  ASSERT_NE(text, nullptr);
                  EXPECT_EQ(text, Component::EffectTextSettingComponent::instance().get());
                  EXPECT_EQ(text->title(), u"テキスト編集");
                  EXPECT_TRUE(text->hidden());
                  EXPECT_EQ(System::findService<Edit::TextSettingView>(), text);
                  // The built-in text object is the one the text pane edits.
                  text->setShow(true);
                  Edit::EditService& edit = *Edit::EditService::instance();
                  Edit::ObjectHandle object;
                  {
                      // The scope closes before the focus is set, as in focusImage().
                      Edit::UpdateSection scope = edit.beginUpdate();
                      object = Edit::LayerObjectManager::createObject(*edit.currentScene(), u"テキスト", 0, 0,
                                                                      100);
                  }
                  edit.setFocusObject(object);
                  // The focus alone must hand the object's text to the editor; nothing here sets
                  // the target directly.
                  EXPECT_TRUE(text->editor().hasTarget());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(boxes.empty());
    // All go with the start-up that made them.
    EXPECT_EQ(Component::SettingComponent::instance(), nullptr);
    EXPECT_EQ(Component::EffectTimeSettingComponent::instance(), nullptr);
    EXPECT_EQ(Component::EffectTextSettingComponent::instance(), nullptr);
}

// Follows one focus change to the setting pane and one section choice to the state that the
// anchors read.
TEST_F(EditorPanesTest, AFocusedObjectShowsItsBlocksAndColoursItsSectionAnchors) {
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  const auto* state = System::findService<Anchor::SettingSectionState>();
                  ASSERT_NE(state, nullptr);
                  // Nothing is focused yet, so there must be no section, which is different from
                  // section 0.
                  EXPECT_EQ(state->selectedSection(), std::nullopt);
                  const Edit::ObjectHandle image = focusImage();
                  const Component::SettingComponent& setting = *Component::SettingComponent::instance();
                  EXPECT_EQ(setting.object(), image);
                  // The image shares its block with the standard drawing behind it.
                  ASSERT_EQ(setting.effectSettings().size(), 1u);
                  const Component::EffectBlock& block = *setting.effectSettings()[0];
                  EXPECT_EQ(block.effect(), image->effects.at(0));
                  EXPECT_FALSE(block.rows().empty());
                  // Frame 80 lies in the second section, nearer its end point: the section is selected.
                  System::findService<Anchor::SettingSectionView>()->selectSectionAtFrame(80);
                  // Sections count from 0. Frame 80 is past the cut at 40, and it is 40 frames
                  // from the cut but 20 from the end at 100, so index 1 is expected.
                  EXPECT_EQ(state->selectedSection(), std::optional<int32_t>(1));
                  EXPECT_EQ(state->sectionViewMode(), setting.options.sectionViewMode);
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(boxes.empty());
}

// Works in three turns of the loop, because a rendered frame reaches the UI as a queued command:
// the first turn drains what start-up asked for, the second asks for a frame, the third looks at
// the result.
TEST_F(EditorPanesTest, AFrameThePreviewAsksForIsRenderedAndShown) {
    // Its address is the key under which the listener is added; the value is not used.
    int owner = 0;
    std::vector<int> rendered;
    bool shown = false;
    // Blocks the UI thread until the worker has dealt with its requests. The commands of those
    // frames are queued by then but run only when the loop turns again.
    const auto drainRenders = [] { Render::RenderVideoWorker::instance()->waitRequests(); };
    EXPECT_EQ(run([&] {
                  Event::EventService::instance()->videoRenderedListeners.add(
                      &owner, [&](Render::RenderTaskType kind, int frame) {
                          // Frames rendered for other purposes are left out, so that the count
                          // below is exact.
                          if (kind == Render::RenderTaskType::Edit)
                              rendered.push_back(frame);
                      });
                  // What start-up asked for is rendered and its command queued before the cursor moves.
                  drainRenders();
                  // Queued behind the commands of the start-up frames, so those have run before
                  // the list is cleared.
                  ui.loop().post([&] {
                      rendered.clear();
                      // The new project's scene is empty: the cursor could not go past frame 0.
                      findPreview()->requestFrame(3);
                      // Without this wait the next post could overtake the command of the rendered
                      // frame, and the bitmap would be looked for too early.
                      drainRenders();
                      // After the command of the rendered frame.
                      ui.loop().post([&] {
                          if (Component::PreviewEditComponent* preview = findPreview())
                              shown = preview->view().bitmap() != nullptr;
                          // Closed here and not at the start, because the posted steps still need
                          // a running loop.
                          close();
                      });
                  });
              }),
              0);
    // Exactly one edit frame, number 3: a second rendering of it or any other frame fails the
    // test.
    EXPECT_EQ(rendered, std::vector<int>{3});
    EXPECT_TRUE(shown);
}

// The texts are copied into locals inside the body, since the window they come from belongs to the
// running application.
TEST_F(EditorPanesTest, TheStatusStripAndTitleFollowTheScene) {
    std::u16string left, right, title;
    EXPECT_EQ(run([&] {
                  // Sends the notice by hand, so the strip is refreshed before it is read.
                  Event::EventService::instance()->sceneListeners.notify(0);
                  const Window::MessageStrip& strip = Window::WindowService::instance()->messageStrip();
                  left = strip.leftText();
                  right = strip.rightText();
                  close();
              }),
              0);
    EXPECT_NE(left.find(u"1920x1080"), std::u16string::npos) << std::string(left.begin(), left.end());
    // rfind with position 0 can match only at the very start, so this tests that the text begins
    // with the zero time. The narrow copies serve the failure message.
    EXPECT_EQ(right.rfind(u"00:00:00.00 / ", 0), 0u) << std::string(right.begin(), right.end());
    EXPECT_NE(right.find(u"[1 / "), std::u16string::npos) << std::string(right.begin(), right.end());
}

// Swaps the preview while the editor runs and checks that the hooks follow the new pane.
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
                      // The service must now lead to the new pane's meter; one left from the old
                      // pane would give another address.
                      EXPECT_EQ(System::findService<Component::PreviewLevelMeter>(), &second->levelMeter());
                      checked = true;
                  });
              }),
              0);
    EXPECT_TRUE(checked);
}

// Builds the menus through the same functions and fillers the panes use and reads them back,
// without opening any of them.
TEST_F(EditorPanesTest, TheBlockMenusListTheRegistrysEffectsWithTheObjectsOwnBulleted) {
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  const Edit::ObjectHandle image = focusImage();
                  Component::SettingComponent& setting = *Component::SettingComponent::instance();
                  Window::PopupMenu menu;
                  Component::appendBlockMenu(menu, setting, 0);
                  // Borrowed from menu, as are the submenus below, so menu has to stay alive while
                  // they are read.
                  const QMenu& native = menu.menu().native();
                  const QMenu* filters = subMenu(native, "フィルタ効果を追加");
                  const QMenu* inputs = subMenu(native, "オブジェクトの入力切替");
                  ASSERT_TRUE(filters && inputs);
                  EXPECT_FALSE(menuItems(*filters, false).empty());
                  // The whole list of checked entries is compared, so a second bullet would fail
                  // as well as a missing one.
                  EXPECT_EQ(menuItems(*inputs, true), std::vector<std::string>{"画像ファイル"});
                  // The input's switch button offers its own label's inputs, the image bulleted.
                  Window::PopupMenu same;
                  Component::switchMenuFiller()(same, Component::SwitchMenu::Input, image,
                                                image->effects.at(0));
                  EXPECT_EQ(menuItems(same.menu().native(), true), std::vector<std::string>{"画像ファイル"});
                  // The object area's "オブジェクトを追加" lists the registry's objects.
                  Window::PopupMenu objects;
                  Component::objectMenuFiller()(objects, 0, 0, 200);
                  const std::vector<std::string> names = menuItems(objects.menu().native(), false);
                  EXPECT_NE(std::find(names.begin(), names.end(), "テキスト"), names.end());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(boxes.empty());
}

// The editor's objects tell which svg files load: one the figure reader reads becomes a figure, dropped on
// the timeline or chosen for a scene of its own; another falls through to the media readers.
TEST_F(EditorPanesTest, AnSvgFileDroppedOrChosenBecomesAFigure) {
    folders.install.writeFile("star.svg",
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                              "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>");
    folders.install.writeFile("broken.svg", "not a figure");
    const std::u16string star = folders.install.wide("star.svg");
    // Gives null when the object's first effect is not a figure, which is how a file taken by
    // another reader would show.
    const auto figureOf = [](const Edit::ObjectHandle& object) {
        return dynamic_cast<const Effect::FigureLoad*>(object->effects.front().get());
    };
    // The new scene's dialog is taken as it comes.
    std::vector<std::u16string> dialogs;
    // Accepts the dialog with the values it was filled with and notes its title. The lambda refers
    // to the local list, so the former runner is put back before the test ends.
    const Dialog::DialogRunner previous = Dialog::setDialogRunner([&dialogs](Dialog::DialogTemplate& dialog) {
        dialogs.push_back(dialog.title);
        return true;
    });
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  const Effect::EffectService& registry = *Effect::EffectService::instance();
                  // The answer depends on the content, not just on the ending: both files end in
                  // .svg, yet star.svg gives the figure's effect name and broken.svg gives null.
                  const char16_t* input = registry.createInputEffectForFile(star);
                  ASSERT_NE(input, nullptr);
                  EXPECT_EQ(std::u16string(input), u"図形");
                  EXPECT_EQ(registry.createInputEffectForFile(folders.install.wide("broken.svg")), nullptr);

                  Edit::EditService& edit = *Edit::EditService::instance();
                  // Dropped at layer 0 and frame 0, which is where the object is looked for next.
                  ASSERT_TRUE(Component::dropFiles({star}, 0, 0, false));
                  const Edit::ObjectHandle dropped = edit.currentScene()->getLayer(0).findObject(0);
                  ASSERT_TRUE(dropped);
                  const Effect::FigureLoad* figure = figureOf(dropped);
                  ASSERT_NE(figure, nullptr);
                  EXPECT_EQ(figure->figure.path, star);

                  ASSERT_TRUE(Edit::EditCommand::createObjectFromFile(star));
                  // Fetched again, because creating from a file has switched to the new scene. Its
                  // id is therefore not 0, and its layer 0 is not the one that took the dropped
                  // object.
                  const Edit::Scene& made = *edit.currentScene();
                  EXPECT_NE(made.id, 0);
                  // The scene's size is 256 by 256 although the drawing is 10 by 10: it does not
                  // come from the file.
                  EXPECT_EQ(made.width, 256);
                  EXPECT_EQ(made.height, 256);
                  const Edit::ObjectHandle chosen = made.getLayer(0).findObject(0);
                  ASSERT_TRUE(chosen);
                  ASSERT_NE(figureOf(chosen), nullptr);
                  EXPECT_EQ(figureOf(chosen)->figure.path, star);
                  checked = true;
              }),
              0);
    Dialog::setDialogRunner(previous);
    EXPECT_TRUE(checked);
    // One title in all: the drop must not ask anything, the new scene asks once.
    EXPECT_EQ(dialogs, std::vector<std::u16string>{u"シーンを作成"});
    EXPECT_TRUE(boxes.empty());
}

// Gives one movement a label, so that the list shows it in a group of that name, then opens the
// list for a number that holds this movement and for one that does not.
TEST_F(EditorPanesTest, ANumberRowsMovementListBulletsTheLabelledGroupOfTheMovementItHolds) {
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  Effect::EffectService& registry = *Effect::EffectService::instance();
                  // A reference into the registry itself: the label set here is what the menu
                  // filler sees, and it is cleared again after the cases.
                  Effect::MovementDefine& timed = registry.findMovementDefine(u"直線移動(時間制御)");
                  timed.label = u"時間制御";
                  // Declared before the number item that is built on it, so it outlives that item.
                  Effect::ItemList items;
                  Effect::EffectItemNumber x(items, u"X", 0, -1000, 1000, 1);
                  const struct {
                      const char16_t* movement;
                      bool groupMarked;
                  } cases[] = {{u"直線移動(時間制御)", true}, {u"直線移動", false}};
                  for (const auto& c : cases) {
                      x.setMovement(registry.findMovement(c.movement));
                      Window::PopupMenu menu;
                      // Reset in each round, so a choice from the first case cannot make the
                      // second pass.
                      const Effect::MovementDefine* chosen = nullptr;
                      Component::movementMenuFiller()(
                          menu, x, [&chosen](const Effect::MovementDefine& define) { chosen = &define; });
                      const QMenu* group = subMenu(menu.menu().native(), "時間制御");
                      ASSERT_TRUE(group);
                      // The mark is on the group's own entry, which menuItems() does not report,
                      // so it is read from the submenu's action.
                      EXPECT_EQ(group->menuAction()->isChecked(), c.groupMarked);
                      // The entry's data holds its command id. Running that id takes the path of a
                      // click and must call the callback with the registry's own entry, whether or
                      // not the group is marked.
                      menu.runCommand(group->actions().at(0)->data().toUInt());
                      EXPECT_EQ(chosen, &timed);
                  }
                  timed.label.clear();
                  // The colour and font rows' lists come from the registries too.
                  EXPECT_TRUE(Component::presetColorMenuFiller());
                  EXPECT_TRUE(Component::fontMenuFiller());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

// Every pane's items of the window menu, submenus searched through.
std::vector<std::u16string> windowMenuOf(Window::WindowClient& pane) {
    // Puts in a menu runner that reads the entries where the real one would show them, then asks
    // the pane for its context menu. The runner must be called before onContextMenu() returns,
    // because it fills a local.
    std::vector<std::u16string> items;
    Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) -> uint32_t {
        // Entries are found by probing 200 ids from the first command on; an id without an entry
        // gives no text and is skipped. Entries with ids outside this range are not seen.
        for (uint32_t id = Window::RootMenu::FirstCommandId; id < Window::RootMenu::FirstCommandId + 200;
             ++id) {
            if (const std::optional<std::u16string> text = menu.itemText(id))
                items.push_back(*text);
        }
        return 0;
    });
    pane.onContextMenu(0, 0);
    // The runner refers to the local list, so it is taken out before the function returns.
    Platform::Ui::Menu::setRunner({});
    return items;
}

TEST_F(EditorPanesTest, ExplorerPanesAreNeverOfferedToFloatWhileTheLogPaneIs) {
    // Starts from the shipped style and changes one value, so everything else stays as in a normal
    // start.
    std::string style = shippedOption("style.conf");
    const std::string one = "ExplorerWindowNum=1";
    // Guards the replace below, which would throw if the setting were not found.
    ASSERT_NE(style.find(one), std::string::npos);
    style.replace(style.find(one), one.size(), "ExplorerWindowNum=3");
    // Replaces the copy the fixture wrote and must happen before run(), since the file is read at
    // start-up.
    folders.install.writeFile("style.conf", style);
    // A floating key left from elsewhere is not followed.
    folders.writeData("zelto2.ini", "[Window.explorer:2]\r\nfloating=1\r\n");
    bool checked = false;
    EXPECT_EQ(run([&] {
                  close();
                  std::vector<Component::ExplorerPane*> explorers;
                  for (Window::WindowClient* client : Window::WindowService::instance()->dock().clients()) {
                      if (auto* pane = dynamic_cast<Component::ExplorerPane*>(client))
                          explorers.push_back(pane);
                  }
                  ASSERT_EQ(explorers.size(), 3u);
                  for (Component::ExplorerPane* explorer : explorers) {
                      SCOPED_TRACE(System::toUtf8String(explorer->title()));
                      // Still 0, although the data file written above says 1 for one of these
                      // panes.
                      EXPECT_EQ(explorer->layout.floating, 0);
                      const std::vector<std::u16string> items = windowMenuOf(*explorer);
                      // Finding the closing entry shows that the menu was really read; without it,
                      // the missing entry checked next would prove nothing.
                      EXPECT_NE(std::find(items.begin(), items.end(), u"ウィンドウを閉じる"), items.end());
                      EXPECT_EQ(std::find(items.begin(), items.end(), u"ウィンドウを分離"), items.end());
                  }
                  auto* log = findPane<Component::LogComponent>();
                  ASSERT_NE(log, nullptr);
                  const std::vector<std::u16string> items = windowMenuOf(*log);
                  // The counterpart: the same helper does find the entry on a pane that may float,
                  // so its absence above comes from the explorer panes and not from the search.
                  EXPECT_NE(std::find(items.begin(), items.end(), u"ウィンドウを分離"), items.end());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

} // namespace
