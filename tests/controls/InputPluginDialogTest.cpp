/*
 * Checks the dialog that orders the input plugins and edits their file extensions, and what it
 * stores in the plugin service. Three fake readers stand in for plugins, and the test and the
 * service share the same reader objects, so changes made through the dialog can be read from
 * either side. The first group of tests replaces the dialog runner and edits the list in memory.
 * The second lays out the real tree and works it with mouse and key events, calling apply() itself
 * where the result should be stored.
 */
#include "controls/InputPluginDialog.h"

#include "DialogFixture.h"
#include "controls/WindowMenu.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputPluginService.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;
using namespace std::string_literals;
using Item = Dialog::InputPluginDialog::InputPluginItem;

class FakeFile : public Plugin::InputFile {
public:
    FakeFile() {
        info_.flags = Plugin::MediaInfo::kHasVideo;
        info_.frameCount = 100;
        info_.videoRate = 30;
        info_.videoScale = 1;
    }
};

class FakeReader : public Plugin::InputPlugin {
public:
    FakeReader(std::u16string name, std::u16string filter, uint32_t flags)
        : InputPlugin(std::move(name), std::move(filter), u"", flags) {}
    // Returns a new object on each call, so comparing pointers tells whether the service kept a
    // file or opened it again.
    std::shared_ptr<Plugin::InputFile> open(const std::u16string&, int32_t) override {
        return std::make_shared<FakeFile>();
    }
    void showSetting(void* parent) override { settingOwners.push_back(parent); }
    std::vector<void*> settingOwners;
};

class InputPluginDialogTest : public DialogTest {
protected:
    // The service is made here and not in its declaration, because the factories need the finished
    // readers. Each factory captures its shared pointer by value and returns that same reader.
    InputPluginDialogTest() {
        document = Setting::getSettingDocument();
        std::vector<Plugin::InputPluginService::BuiltinReader> builtins;
        for (const auto& reader : readers)
            builtins.push_back({"FakeReader", [reader] { return reader; }});
        service = std::make_unique<Plugin::InputPluginService>(*document, builtins);
    }

    // Joins both columns of a row into one text, such as "Sound:wav", so one comparison covers
    // order and extensions.
    std::vector<std::u16string> names(const std::vector<Item*>& rows) const {
        std::vector<std::u16string> texts;
        for (const Item* row : rows)
            texts.push_back(row->name + u":" + row->extensions);
        return texts;
    }
    std::vector<std::u16string> readerOrder() const {
        std::vector<std::u16string> order;
        for (const auto& reader : service->readers())
            order.push_back(reader->name());
        return order;
    }

    std::shared_ptr<System::IniFile> document;
    // The s suffix keeps the whole literal with its inner NULs. Converted from a plain pointer,
    // each filter would end at the first NUL and lose its patterns.
    std::vector<std::shared_ptr<FakeReader>> readers{
        std::make_shared<FakeReader>(u"Movie", u"Movie (*.avi;*.MP4)\0*.avi;*.MP4\0"s,
                                     Plugin::InputPlugin::kVideo),
        std::make_shared<FakeReader>(u"Sound", u"Sound (*.wav)\0*.wav\0"s,
                                     Plugin::InputPlugin::kAudio | Plugin::InputPlugin::kHasSetting),
        std::make_shared<FakeReader>(u"Image", u"Image (*.png)\0*.png\0"s, Plugin::InputPlugin::kImage),
    };
    std::unique_ptr<Plugin::InputPluginService> service;
};

// Letters are lowered, characters not allowed in an extension are dropped, and then empty and
// repeated entries go. Only the comma separates: in "*.avi;*.wav" the semicolon simply vanishes,
// which leaves "aviwav". Full-width letters are not accepted either, so only the x remains of that
// text.
TEST(InputPluginExtensions, EditedTextsKeepExtensionCharactersOnceEach) {
    const struct {
        std::u16string text;
        std::u16string stored;
    } cases[] = {
        {u",AVI,,avi", u"avi"},      {u" M P 4 , Mov", u"mp4,mov"}, {u"a_b-c,d.e", u"a_b-c,de"},
        {u"*.avi;*.wav", u"aviwav"}, {u"ａｖｉ,x", u"x"},           {u",,", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialog::InputPluginDialog::normalizeExtensions(c.text), c.stored);
}

TEST_F(InputPluginDialogTest, DecidingStoresTheOrderShownAndTheExtensionsAndReopensTheFiles) {
    // Opened before any change, as the reference for whether the service still returns the same
    // file later.
    const auto before = service->getInputFile(u"/m/a.avi", Plugin::InputService::kVideo);
    ASSERT_NE(before, nullptr);
    readers[0]->setExtSetting(u"avi,mkv");
    std::vector<std::u16string> shown;
    // Makes the edits a user would make, straight on the rows. The rows are read first, so shown
    // holds what the dialog offered and not what was typed.
    const auto answer = [&](DialogTemplate& dialog) {
        auto& list = dynamic_cast<Dialog::DialogItemListView<Item>&>(*dialog.items.at(0));
        shown = names(list.getItemList());
        Dialog::DialogItemText editor(u"", u"", false);
        editor.value = u",WAV,,wav, Flac";
        list.getItemList()[1]->getEditValue(1, editor);
        // Dots are not extension characters, so nothing is left of this text.
        editor.value = u"...";
        list.getItemList()[0]->getEditValue(1, editor);
        // Only the view order is reversed; the item list keeps its order. The stored order must
        // therefore come from the view.
        std::reverse(list.viewList.begin(), list.viewList.end());
    };
    // Returning false stands for a cancelled dialog. All the edits were made, yet order,
    // extensions and the open file have to stay as they were.
    Dialog::DialogRunner previous = Dialog::setDialogRunner([&](DialogTemplate& d) {
        answer(d);
        return false;
    });
    EXPECT_FALSE(Dialog::InputPluginDialog(*service).show());
    EXPECT_EQ(readerOrder(), (std::vector<std::u16string>{u"Movie", u"Sound", u"Image"}));
    EXPECT_EQ(readers[1]->extSetting(), u"");
    EXPECT_EQ(service->getInputFile(u"/m/a.avi", Plugin::InputService::kVideo), before);

    Dialog::setDialogRunner([&](DialogTemplate& d) {
        answer(d);
        return true;
    });
    EXPECT_TRUE(Dialog::InputPluginDialog(*service).show());
    Dialog::setDialogRunner(previous);
    // Taken at the start of the second run, so it also shows that the cancelled edits left no
    // trace.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Movie:avi,mkv", u"Sound:wav", u"Image:png"}));
    EXPECT_EQ(readerOrder(), (std::vector<std::u16string>{u"Image", u"Sound", u"Movie"}));
    // The priority is the position in the stored order: Image is now first with 0 and Movie last
    // with 2.
    EXPECT_EQ(readers[2]->priority(), 0);
    EXPECT_EQ(readers[0]->priority(), 2);
    EXPECT_EQ(readers[1]->getExtList(), (std::vector<std::u16string>{u"wav", u"flac"}));
    // Nothing left restores the reader's own extensions.
    EXPECT_EQ(readers[0]->extSetting(), u"");
    EXPECT_EQ(readers[0]->getExtList(), (std::vector<std::u16string>{u"avi", u"mp4"}));
    EXPECT_NE(service->getInputFile(u"/m/a.avi", Plugin::InputService::kVideo), before);
    // Read as binary so that the CR LF line ends reach the comparison unchanged.
    std::ifstream in(folder.path() / "install/data/zelto2.ini", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find("[Input.Image]\r\npriority=0\r\n"), std::string::npos) << bytes.str();
}

class InputPluginListTest : public InputPluginDialogTest {
protected:
    // To be called first in each test, since tree is null until then. The window is shown so that
    // the rows have the positions mouse() asks for.
    void open() {
        dialog.build();
        window = layOut(dialog);
        qobject_cast<QWidget*>(window->window())->show();
        tree = qobject_cast<QTreeWidget*>(dialog.list->control);
    }
    void mouse(QEvent::Type type, int line, int column, Qt::MouseButton button) {
        const QPoint point = tree->visualRect(tree->model()->index(line, column)).center();
        // A release reports no buttons as held, as Qt does for real events, and the event goes to
        // the viewport because that is where item views take mouse input.
        QMouseEvent event(type, QPointF(point), QPointF(tree->viewport()->mapToGlobal(point)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    // Right-clicks a line and chooses the item with the text, recording which items were enabled.
    void chooseFromMenu(int line, const std::u16string& text) {
        Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            uint32_t chosen = 0;
            for (int i = 0; i < menu.itemCount(); ++i) {
                const uint32_t id = menu.idAt(i);
                // Entries with id 0 cannot be chosen, since 0 is also the answer for no choice.
                if (id == 0)
                    continue;
                enabled[menu.textAt(i)] = menu.isItemEnabled(id);
                // The id is returned even if the entry is disabled, which lets a test check that
                // choosing such an entry has no effect.
                if (menu.textAt(i) == text)
                    chosen = id;
            }
            return chosen;
        });
        mouse(QEvent::MouseButtonPress, line, 0, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, line, 0, Qt::RightButton);
        // The runner refers to this call's text parameter and must not stay installed after it
        // returns.
        Platform::Ui::Menu::setRunner({});
    }

    Dialog::InputPluginDialog dialog{*service};
    std::unique_ptr<DialogWindow> window;
    QTreeWidget* tree = nullptr;
    std::map<std::u16string, bool> enabled;
};

TEST_F(InputPluginListTest, RowMenuMovesResetsAndOpensTheReadersSettingsOnlyWhereThereAreSome) {
    open();
    chooseFromMenu(0, u"プラグインの設定");
    EXPECT_FALSE(enabled.at(u"プラグインの設定"));
    EXPECT_TRUE(readers[0]->settingOwners.empty());
    // Sound is the only reader made with kHasSetting. Its settings open with the list's control as
    // the parent.
    chooseFromMenu(1, u"プラグインの設定");
    EXPECT_TRUE(enabled.at(u"プラグインの設定"));
    EXPECT_EQ(readers[1]->settingOwners, (std::vector<void*>{dialog.list->control}));

    chooseFromMenu(0, u"最後に移動");
    EXPECT_EQ(names(dialog.list->getItemViewList()),
              (std::vector<std::u16string>{u"Sound:wav", u"Image:png", u"Movie:avi,mp4"}));
    chooseFromMenu(1, u"先頭に移動");
    EXPECT_EQ(names(dialog.list->getItemViewList()),
              (std::vector<std::u16string>{u"Image:png", u"Sound:wav", u"Movie:avi,mp4"}));

    dialog.list->getItemList()[0]->extensions = u"x";
    chooseFromMenu(2, u"拡張子を標準に戻す");
    EXPECT_EQ(dialog.list->getItemList()[0]->extensions, u"avi,mp4");
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "avi,mp4");
}

TEST_F(InputPluginListTest, EnterTakesTheEditedCellAndASortedListIsTheOrderStored) {
    open();
    mouse(QEvent::MouseButtonPress, 0, 1, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 0, 1, Qt::LeftButton);
    QObject* editor = dialog.list->columns[1].editor->control;
    ASSERT_TRUE(Platform::Ui::isControlShown(editor));
    Platform::Ui::setControlText(editor, u"AVI, Mkv ,,avi");
    // The editor takes its text on the release of Enter, so no key press is sent.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &release);
    EXPECT_FALSE(Platform::Ui::isControlShown(editor));
    EXPECT_EQ(dialog.list->getItemList()[0]->extensions, u"avi,mkv");

    // The first click sorts by name and the second reverses it, giving Sound, Movie, Image, which
    // differs from both the original and the ascending order.
    emit tree->header()->sectionClicked(0);
    emit tree->header()->sectionClicked(0);
    dialog.apply();
    EXPECT_EQ(readerOrder(), (std::vector<std::u16string>{u"Sound", u"Movie", u"Image"}));
    EXPECT_EQ(readers[0]->getExtList(), (std::vector<std::u16string>{u"avi", u"mkv"}));
}

} // namespace
