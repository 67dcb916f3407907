#include "panes/ObjectMenu.h"

#include "MenuScript.h"
#include "SettingBlocksFixture.h"
#include "TimelinePaneFixture.h"
#include "controls/ToolTips.h"
#include "core/TranslateService.h"
#include "panes/EditLayerObjectControl.h"
#include "timeline/EditCommand.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
namespace Key = Platform::Ui::Key;

// The object area is 330 x 90 from (60, 20): frame f at column 60 + f, layer L from row 20 + 20 L.
class ObjectMenuTest : public TimelinePaneTest {
protected:
    void SetUp() override {
        TimelinePaneTest::SetUp();
        makePane();
    }
    void TearDown() override {
        Component::objectMenuFiller() = nullptr;
        TimelinePaneTest::TearDown();
    }

    // Opens the menu at (x, y) of the area.
    void rightClick(int32_t x, int32_t y, bool control = false) {
        if (control)
            devices.held[Key::Control] = true;
        send(MessageKind::ContextMenu, 60 + x, 20 + y);
        devices.held.erase(Key::Control);
    }

    // "layer:start-end" of every object, "@frame" per section point, "s" when selected.
    std::string describe() {
        std::ostringstream out;
        for (const auto& [index, slot] : scene().layerSlots()) {
            for (const Edit::ObjectHandle& object : slot->objects) {
                out << (out.tellp() > 0 ? " " : "") << object->layer << ":" << object->start << "-"
                    << object->end;
                for (int32_t k = 1; k <= object->sectionPointCount(); ++k)
                    out << "@" << object->point(k);
                if (object->selected)
                    out << "s";
            }
        }
        return out.str();
    }

    static std::string joined(const std::vector<std::string>& shown) {
        std::string text;
        for (const std::string& entry : shown)
            text += entry + " ";
        return text;
    }
    static std::vector<std::string> head(const std::vector<std::string>& shown, size_t n) {
        return {shown.begin(), shown.begin() + std::min(n, shown.size())};
    }
};

TEST_F(ObjectMenuTest, EmptySpaceGetsTheCreationMenuAtTheSnappedFrame) {
    struct Filled {
        int32_t layer, frame, code;
    };
    std::vector<Filled> filled;
    Component::objectMenuFiller() = [&filled](Window::BaseMenu& menu, int32_t layer, int32_t frame,
                                              int32_t code) {
        filled.push_back({layer, frame, code});
        menu.insertItem(u"項目", [] {});
    };
    scene().cursorFrame = 100;
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control);
        MenuScript script;
        filled.clear();
        rightClick(104, 45, control);
        const std::string select = control ? "オブジェクト選択>" : "(オブジェクト選択>)";
        EXPECT_EQ(head(script.shown, 11),
                  (std::vector<std::string>{"オブジェクトを追加>", "フィルタ効果を追加>", "-", "(貼り付け)",
                                            "空のフレームを挿入", "-", select, "-", "グリッド(BPM)の表示",
                                            "音声波形の表示", "-"}));
        ASSERT_EQ(filled.size(), 2u);
        EXPECT_EQ(filled[0].layer, 2);
        EXPECT_EQ(filled[0].frame, 100) << "snapped to the cursor";
        EXPECT_EQ(filled[0].code, 200);
        EXPECT_EQ(filled[1].code, 201);
    }
}

// Paste goes to the layer and the snapped frame under the pointer, not to the cursor frame.
TEST_F(ObjectMenuTest, PasteLandsUnderThePointer) {
    const Edit::ObjectHandle source = make(u"画像ファイル", 0, 0, 9);
    scene().selectObject(source);
    Edit::EditCommand::copyObject();
    scene().clearSelection();
    scene().cursorFrame = 40;
    MenuScript script(u"貼り付け");
    rightClick(203, 25);
    EXPECT_EQ(describe(), "0:0-9 1:203-212");
    rightClick(12, 65);
    EXPECT_EQ(describe(), "0:0-9 1:203-212 3:10-19") << "snapped to the copied bar's end";
    EXPECT_EQ(scene().undoHistory.steps.size(), 2u);
}

// Empty frames go in at the snapped frame under the pointer: bars starting there or later move right.
TEST_F(ObjectMenuTest, EmptyFramesGoInAtThePointer) {
    class Lengths : public Edit::CommandDialogs {
    public:
        std::optional<int32_t> askFrameLength(const std::u16string&, int32_t) override { return 30; }
        std::optional<double> askNumber(const std::u16string&, const std::u16string&, double) override {
            return std::nullopt;
        }

    private:
        System::Provider<Edit::CommandDialogs> provider_{*this};
    } lengths;
    make(u"画像ファイル", 0, 0, 49);
    make(u"画像ファイル", 1, 60, 99);
    make(u"画像ファイル", 2, 110, 150);
    scene().cursorFrame = 170;
    MenuScript script(u"空のフレームを挿入");
    rightClick(62, 85);
    EXPECT_EQ(describe(), "0:0-49 1:90-129 2:140-180") << "at 60, the start 2 frames off";
    ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
    undo->undo();
    EXPECT_EQ(describe(), "0:0-49 1:60-99 2:110-150");
}

// A right click on a bar without Ctrl selects it first; the items grey as the targets and the pointer
// allow. The section point under the pointer and the split frame (the pointer's, or with
// "AddSectionSplitByCursorFrame" the cursor's) decide the section items: a point can be added while a
// section from the split frame on is two frames long or more, even where a point stands or before the bar.
TEST_F(ObjectMenuTest, TheObjectMenuGreysWhatCannotRun) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 1, 100, 199);
    Edit::EditCommand::createSection(object, 150);
    const Edit::ObjectHandle tail = make(u"画像ファイル", 3, 100, 199);
    Edit::EditCommand::createSection(tail, 198);
    scene().undoHistory.steps.clear();
    struct Row {
        int32_t x, y;
        bool byCursor;
        int32_t cursor;
        std::vector<std::string> shown;
        std::string after;
    };
    const std::vector<std::string> common = {"切り取り", "コピー", "(貼り付け)", "削除", "複製"};
    const auto menu = [&common](const char* split, const char* add, const char* remove) {
        std::vector<std::string> shown = common;
        for (const char* item :
             {split, "-", "左側に詰める", "切り取りして詰める", "切り出し", "長さを変更", "-", add, remove,
              "-", "(グループ化)", "(グループ解除)", "-", "エイリアスを作成"})
            shown.push_back(item);
        return shown;
    };
    const std::string first = "1:100-199@150s 3:100-199@198", last = "1:100-199@150 3:100-199@198s";
    const std::vector<Row> rows = {
        {120, 25, false, 20, menu("分割", "中間点を追加", "(中間点を削除)"), first},
        {150, 25, false, 20, menu("分割", "中間点を追加", "中間点を削除"), first},
        {120, 25, true, 20, menu("(分割)", "中間点を追加", "(中間点を削除)"), first},
        {170, 65, true, 198, menu("分割", "(中間点を追加)", "(中間点を削除)"), last},
        {198, 65, true, 199, menu("分割", "(中間点を追加)", "中間点を削除"), last},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y) + (row.byCursor ? " cursor" : ""));
        edit->options.addSectionSplitByCursorFrame = row.byCursor;
        scene().cursorFrame = row.cursor;
        MenuScript script;
        rightClick(row.x, row.y);
        EXPECT_EQ(joined(script.shown), joined(row.shown));
        EXPECT_EQ(describe(), row.after);
        scene().clearSelection();
    }
}

// A right click on a bar selects it first, with its group when "ClickLayerObjectSelectGroup" is set.
TEST_F(ObjectMenuTest, ARightClickSelectsTheBarAndMaybeItsGroup) {
    const Edit::ObjectHandle first = make(u"画像ファイル", 0, 0, 99);
    const Edit::ObjectHandle second = make(u"画像ファイル", 1, 0, 99);
    scene().selectObject(first);
    scene().selectObject(second);
    Edit::EditCommand::setGroup();
    scene().clearSelection();
    for (const int32_t withGroup : {0, 1}) {
        SCOPED_TRACE(withGroup);
        edit->options.clickLayerObjectSelectGroup = withGroup;
        MenuScript script;
        rightClick(50, 5);
        EXPECT_EQ(script.shown.front(), "切り取り");
        EXPECT_EQ(describe(), withGroup ? "0:0-99s 1:0-99s" : "0:0-99s 1:0-99");
        scene().clearSelection();
    }
}

// The layer range item stands only while the selection holds a control object among others.
TEST_F(ObjectMenuTest, TheLayerRangeItemNeedsAControlAmongOthers) {
    const Edit::ObjectHandle control = make(u"グループ制御", 0, 0, 99);
    const Edit::ObjectHandle picture = make(u"画像ファイル", 2, 0, 99);
    const Edit::ObjectHandle other = make(u"画像ファイル", 3, 0, 99);
    struct Row {
        std::vector<Edit::ObjectHandle> selected;
        int32_t y; // the clicked bar joins the selection
        bool offered;
    };
    const Row rows[] = {{{}, 5, false}, {{picture}, 5, true}, {{other}, 45, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selected.size());
        for (const Edit::ObjectHandle& object : row.selected)
            edit->selectObject(object, false);
        MenuScript script(u"対象レイヤー範囲を調整");
        rightClick(50, row.y);
        const auto at = std::find(script.shown.begin(), script.shown.end(), "対象レイヤー範囲を調整");
        ASSERT_EQ(at != script.shown.end(), row.offered);
        if (row.offered) {
            EXPECT_EQ(*(at + 1), "-");
            EXPECT_EQ(control->effects.front()->getLayerRange().value, 2);
        }
        scene().clearSelection();
    }
}

// The chosen item runs on the object under the pointer at the pointer's frame.
TEST_F(ObjectMenuTest, ObjectItemsRunAtThePointer) {
    struct Row {
        const char16_t* item;
        int32_t x;
        std::string after;
    };
    const Row rows[] = {
        {u"分割", 130, "1:100-129 1:130-199@150"},
        {u"中間点を追加", 130, "1:100-199@130@150"},
        {u"中間点を追加", 150, "1:100-199@150@151"},
        {u"中間点を削除", 150, "1:100-199"},
        {u"削除", 120, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(System::toUtf8String(row.item));
        const Edit::ObjectHandle object = make(u"画像ファイル", 1, 100, 199);
        Edit::EditCommand::createSection(object, 150);
        scene().undoHistory.steps.clear();
        const std::string before = describe();
        MenuScript script(row.item);
        rightClick(row.x, 25);
        scene().clearSelection();
        EXPECT_EQ(describe(), row.after);
        ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
        undo->undo();
        EXPECT_EQ(describe(), before);
        Edit::EditCommand::deleteObject();
        scene().selectObject(scene().getLayer(1).objects.front());
        Edit::EditCommand::deleteObject();
        scene().undoHistory.steps.clear();
    }
}

// With Ctrl the menu opens on empty space even over a bar, and its selections pick by the cursor frame,
// skipping locked layers.
TEST_F(ObjectMenuTest, SelectionItemsPickByTheCursorFrame) {
    make(u"画像ファイル", 0, 0, 49);
    make(u"画像ファイル", 0, 50, 99);
    make(u"画像ファイル", 1, 40, 60);
    make(u"画像ファイル", 2, 70, 79);
    scene().reserveLayer(2).layer->lock = true;
    scene().cursorFrame = 50;
    struct Row {
        const char16_t* item;
        std::string selected;
    };
    const Row rows[] = {
        {u"全てのオブジェクトを選択", "0:0-49s 0:50-99s 1:40-60s 2:70-79"},
        {u"現在のフレーム以降に開始するオブジェクトを選択", "0:0-49 0:50-99s 1:40-60 2:70-79"},
        {u"現在のフレーム以前に終了するオブジェクトを選択", "0:0-49s 0:50-99 1:40-60 2:70-79"},
    };
    int notified = 0;
    events->selectionListeners.add(this, [&notified] { ++notified; });
    for (const Row& row : rows) {
        SCOPED_TRACE(System::toUtf8String(row.item));
        notified = 0;
        MenuScript script(row.item);
        rightClick(20, 5, true);
        EXPECT_EQ(script.shown.front(), "オブジェクトを追加>");
        EXPECT_EQ(describe(), row.selected);
        EXPECT_GE(notified, 1);
        EXPECT_EQ(router.keyHoldTarget, &pane->objectArea()) << "the selection lasts while Ctrl is held";
        router.keyHoldTarget = nullptr;
        scene().clearSelection();
    }
    events->removeListeners(this);
}

// The tooltip names the effect and, when it shows something else, what it shows.
TEST_F(ObjectMenuTest, HoverShowsTheEffectAndItsDisplayName) {
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    make(u"画像ファイル", 0, 100, 199);
    send(MessageKind::MouseHover, 60 + 20, 25);
    EXPECT_FALSE(tips.shown()) << "nothing under the pointer";
    send(MessageKind::MouseMove, 60 + 150, 25);
    send(MessageKind::MouseHover, 60 + 150, 25);
    EXPECT_TRUE(tips.shown());
    EXPECT_EQ(tips.text(), u"画像ファイル : 表示 ");
    EXPECT_EQ(tips.hideMode(), -1);
}

// Deleted with a key while the pointer rests on it, the bar takes its tip along; another bar does not.
TEST_F(ObjectMenuTest, TheBarsTipGoesWithTheBar) {
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    const Edit::ObjectHandle bar = make(u"画像ファイル", 0, 100, 199);
    const Edit::ObjectHandle other = make(u"画像ファイル", 1, 100, 199);
    send(MessageKind::MouseMove, 60 + 150, 25);
    send(MessageKind::MouseHover, 60 + 150, 25);
    ASSERT_TRUE(tips.shown());
    scene().selectObject(other);
    Edit::EditCommand::deleteObject();
    EXPECT_TRUE(tips.shown()) << "another bar went";

    scene().selectObject(bar);
    Edit::EditCommand::deleteObject();
    EXPECT_FALSE(tips.shown());
}

// Under a language file the tooltip names the effect as the language's effect section does, not as its
// menu or message sections would; the name comes back once the language goes.
TEST_F(ObjectMenuTest, HoverNamesTheEffectInTheInterfaceLanguage) {
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    make(u"画像ファイル", 0, 100, 199);
    folder.writeFile("install/data/Language/en.zel2", "[Effect]\n画像ファイル=Image file\n"
                                                      "[Menu]\n画像ファイル=Picture\n"
                                                      "[Message]\n画像ファイル=Still\n");
    const auto hover = [&] {
        send(MessageKind::MouseMove, 60 + 150, 25);
        send(MessageKind::MouseHover, 60 + 150, 25);
        EXPECT_TRUE(tips.shown());
        return tips.text();
    };
    Translate::TranslateService translate;
    translate.setLanguage(u"en");
    translate.loadLanguage();
    ASSERT_TRUE(Translate::isEnabled());
    EXPECT_EQ(hover(), u"Image file : 表示 ");
    translate.setLanguage(u"");
    translate.loadLanguage();
    EXPECT_EQ(hover(), u"画像ファイル : 表示 ");
}

} // namespace
