/*
 * Checks the dialog for arranging menu entries: moving whole label groups, hiding entries, editing
 * labels and storing the outcome. loadItems turns each Define into a row, in menu order; edits
 * then touch the rows, and apply() writes order, label and visibility back to the defines and to
 * the settings file. Tests therefore look at rows before applying and at defines after it. The
 * last test takes the same path with effects and aliases from an EffectService.
 */
#include "controls/MenuDefineDialog.h"

#include "DialogFixture.h"
#include "controls/DialogItems.h"
#include "core/MenuDefineBase.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "platform/ui/ListView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;

class Define : public Menu::MenuDefineBase {
public:
    // The base class is initialised first, so it still sees the text before the member takes it by
    // move.
    Define(std::u16string key, uint32_t order, std::u16string label)
        : MenuDefineBase("Test", key, order, label, true), key(std::move(key)) {}
    const char16_t* getKey() const override { return key.c_str(); }
    std::u16string key;
};

// A menu of six entries: name and label.
class TestMenuDialog : public Dialog::MenuDefineDialog {
public:
    // The defines are held by reference, so they must outlive the dialog and receive what it
    // stores.
    explicit TestMenuDialog(std::vector<std::unique_ptr<Define>>& defines)
        : MenuDefineDialog(u"テスト"), defines(defines) {}

protected:
    void loadItems(List& rows) override {
        // Pointers are sorted in a separate vector, so defines stays in creation order and the
        // tests can go on naming entries by index.
        std::vector<Define*> sorted;
        for (const auto& define : defines)
            sorted.push_back(define.get());
        Menu::sortByOrder(sorted);
        for (Define* define : sorted)
            rows.addRow(std::make_unique<MenuDefineItem>(*define));
    }

private:
    std::vector<std::unique_ptr<Define>>& defines;
};

class MenuDefineDialogTest : public DialogTest {
protected:
    MenuDefineDialogTest() {
        const std::pair<const char16_t*, const char16_t*> entries[] = {
            {u"d", u"X"}, {u"b", u""}, {u"e", u"Y"}, {u"a", u"X"}, {u"f", u"Y"}, {u"c", u""},
        };
        // The order number is the index at creation: d 0, b 1, e 2, a 3, f 4, c 5.
        for (const auto& [name, label] : entries)
            defines.push_back(std::make_unique<Define>(name, uint32_t(defines.size()), label));
    }

    void open(TestMenuDialog& dialog) {
        dialog.build();
        window = layOut(dialog);
        qobject_cast<QWidget*>(window->window())->show();
        tree = qobject_cast<QTreeWidget*>(dialog.list->control);
    }
    std::u16string order(Dialog::MenuDefineDialog& dialog) {
        std::u16string names;
        for (const auto* row : dialog.list->getItemViewList())
            names += row->name;
        return names;
    }

    std::vector<std::unique_ptr<Define>> defines;
    std::unique_ptr<DialogWindow> window;
    QTreeWidget* tree = nullptr;
};

TEST_F(MenuDefineDialogTest, LabelCommandsGatherTheGroupsKeepingTheirOrder) {
    using Dialog::MenuDefineDialog;
    // The row passed in names the label to move: a has X, so d and a go to the top, with d still
    // first. Grouping puts the labels in the order they first appear: X (d a), empty (b c), Y (e
    // f).
    const struct {
        const char* name;
        std::function<void(MenuDefineDialog&)> command;
        std::u16string order;
    } cases[] = {
        {"X to the top", [](MenuDefineDialog& d) { d.moveLabelToTop(*d.list->getItemList()[3]); }, u"dabefc"},
        {"Y to the bottom", [](MenuDefineDialog& d) { d.moveLabelToBottom(*d.list->getItemList()[2]); },
         u"dbacef"},
        {"empty to the top", [](MenuDefineDialog& d) { d.moveLabelToTop(*d.list->getItemList()[1]); },
         u"bcdeaf"},
        {"grouped", [](MenuDefineDialog& d) { d.groupByLabel(); }, u"dabcef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMenuDialog dialog(defines);
        open(dialog);
        // A dialog that is not applied leaves the defines alone, so each case finds the same
        // start.
        ASSERT_EQ(order(dialog), u"dbeafc");
        c.command(dialog);
        EXPECT_EQ(order(dialog), c.order);
    }
}

TEST_F(MenuDefineDialogTest, DecidingStoresTheSortedOrderLabelsAndVisibilityAndTheDialogShowsThemAgain) {
    {
        TestMenuDialog dialog(defines);
        open(dialog);
        emit tree->header()->sectionClicked(0);
        dialog.checkAll(false);
        dialog.list->getItemList()[2]->setCheck(true);
        dialog.list->update();
        EXPECT_EQ(tree->topLevelItem(4)->checkState(0), Qt::Checked); // e, the one still shown
        dialog.list->getItemList()[1]->label = u"Z\\W";
        dialog.apply();
    }
    std::u16string orders;
    for (const auto& define : defines)
        orders += char16_t(u'0' + define->order);
    // Read in creation order: d moved to 3, b to 1, e to 4, a to 0, f to 5 and c to 2.
    EXPECT_EQ(orders, u"314052");
    EXPECT_EQ(defines[2]->hide, 0);
    EXPECT_EQ(defines[0]->hide, 1);
    EXPECT_EQ(defines[1]->label, u"Z\\W");
    // Opened in binary so that the line ends are compared as stored.
    std::ifstream in(folder.path() / "install/data/zelto2.ini", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find("[Test.a]\r\nlabel=X\r\norder=0\r\nhide=1\r\n"), std::string::npos)
        << bytes.str();

    TestMenuDialog again(defines);
    open(again);
    EXPECT_EQ(order(again), u"abcdef");
    std::vector<bool> checks;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        checks.push_back(tree->topLevelItem(i)->checkState(0) == Qt::Checked);
    EXPECT_EQ(checks, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "Z\\W");
}

TEST_F(MenuDefineDialogTest, AMalformedLabelStaysInEditingAndBlocksDeciding) {
    TestMenuDialog dialog(defines);
    open(dialog);
    dialog.list->setFocus(0, 1);
    Dialog::DialogItem& editor = *dialog.list->columns[1].editor;
    // The labels in use are offered.
    EXPECT_EQ(static_cast<Dialog::DialogItemComboBox&>(editor).choices,
              (std::vector<std::u16string>{u"X", u"Y"}));
    // A backslash may stand between two parts, as in A\B, but not at either end or twice in a row.
    for (const std::u16string bad : {u"A\\", u"\\A", u"A\\\\B"}) {
        Platform::Ui::setControlText(editor.control, bad);
        dialog.dialogProc(*window, DialogTemplate::kDecide, 0);
        EXPECT_EQ(tip(), u"フォーマットが正しくありません");
        EXPECT_EQ(dialog.list->editLine, 0);
    }
    Platform::Ui::setControlText(editor.control, u"A\\B");
    EXPECT_TRUE(dialog.list->submit());
    EXPECT_EQ(dialog.list->getItemList()[0]->label, u"A\\B");
    // The row has the new label, but the define keeps X because apply() has not run.
    EXPECT_EQ(defines[0]->label, u"X");
}

class MenuEffect : public Effect::EffectBase {
public:
    MenuEffect(const char16_t* name, uint16_t type) : EffectBase(name, type, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<MenuEffect>(name(), typeWord());
    }
};

TEST_F(MenuDefineDialogTest, TheObjectAddMenuListsEffectsAndAliasesInMenuOrderAndStoresTheDecidedOne) {
    folder.writeFile("install/data/Alias/a.object", "[Object]\r\n");
    folder.writeFile("install/data/Alias/b.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    Effect::EffectService registry([](Effect::EffectService& service) {
        service.registerEffect("MenuEffect", [] { return std::make_shared<MenuEffect>(u"ぼかし", 0x103); });
        service.registerEffect("MenuEffect", [] { return std::make_shared<MenuEffect>(u"画像", 0x101); });
    });
    registry.rebuildAliases();
    ASSERT_EQ(registry.aliases().size(), 2u);
    Effect::AliasDefine& a = *registry.aliases()[0];
    Effect::AliasDefine& b = *registry.aliases()[1];
    Effect::EffectDefine& blur = registry.findEffect(u"ぼかし");
    Effect::EffectDefine& image = registry.findEffect(u"画像");
    blur.order = 5;
    image.order = 1;
    a.order = 3;
    b.order = 0;
    {
        Dialog::EffectMenuDialog dialog;
        dialog.build();
        window = layOut(dialog);
        EXPECT_EQ(order(dialog), u"b画像aぼかし");
        dialog.list->moveItem(3, 0);
        dialog.apply();
    }
    EXPECT_EQ((std::vector<int32_t>{blur.order, b.order, image.order, a.order}),
              (std::vector<int32_t>{0, 1, 2, 3}));
}

} // namespace
