/*
 * Checks the blocks of the object settings pane: how their rows are built and laid out, and how
 * clicks, drags, menus and dropped files on them reach the object. The fixture builds the object
 * and its blocks, where block 0 joins the object's first two effects and each later block shows
 * one filter effect, starting with effects[2]. Rows come from the shared table
 * Component::rowMakers(), so a test that needs rows calls registerRows before showObject, and the
 * others work with bare title bars. Mouse positions are worked out from the block heights, so a
 * change to the row or title size shifts them.
 */
#include "SettingBlocksFixture.h"
#include "controls/ToolTips.h"
#include "controls/WindowMouseService.h"
#include "panes/EffectBlock.h"
#include "panes/EffectItemControl.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Component::EffectBlock;
using Component::EffectItemControlKind;
using Component::HeaderButtonKind;
using namespace TestSupport;

// A row that shows nothing and keeps the files it is given.
class RecordingRow : public Component::EffectItemBaseControl {
public:
    // Each row is 20 pixels high, and the end fraction says how far across the line it reaches.
    RecordingRow(EffectBlock& block, const Component::EffectHandle& effect, Effect::EffectItem& item,
                 double end)
        : EffectItemBaseControl(block, effect, 20), item(&item) {
        endFraction = end;
    }
    Effect::EffectItem* getItem() override { return item; }
    void updateFile(std::u16string_view path) override { files.emplace_back(path); }

    Effect::EffectItem* item;
    std::vector<std::u16string> files;
};

// Takes dropped pictures only.
class PictureTakingEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    // Copies must be of this class as well, or a copied effect would lose the acceptFile rule
    // below.
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<PictureTakingEffect>(name(), typeWord(), usage());
    }
    // Compares the item by address, so just this effect's own file item takes a file, and only one
    // whose name ends in .png.
    bool acceptFile(const Effect::EffectEventRecord& record) override {
        return record.item == &file && record.path.ends_with(u".png");
    }
};

// Blocks of 190 pixels from y 30; a block is its 22-pixel title and 20 pixels per row.
class EffectBlockControlTest : public SettingBlocksFixture {
protected:
    // Hands the fixture a maker, so that the effects it builds are of the class that accepts
    // pictures.
    EffectBlockControlTest()
        : SettingBlocksFixture([](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
              return std::make_shared<PictureTakingEffect>(row.name, row.type, row.usage);
          }) {}
    // The table of row makers is shared by all tests in the program. Makers left in it would add
    // rows to later tests, and one of them refers to a local variable of its test.
    void TearDown() override {
        Component::rowMakers().clear();
        SettingBlocksFixture::TearDown();
    }

    // Rows for every item; the text row ends halfway, sharing its line with the next.
    void registerRows() {
        for (const auto kind : {EffectItemControlKind::Number, EffectItemControlKind::Text,
                                EffectItemControlKind::File, EffectItemControlKind::LayerRange}) {
            Component::rowMakers()[kind] = [kind](EffectBlock& block, const Component::EffectHandle& effect,
                                                  Effect::EffectItem& item) {
                // At 0.5 the text row leaves half its line free, and the row after it, the file
                // row, moves up beside it.
                return std::make_shared<RecordingRow>(block, effect, item,
                                                      kind == EffectItemControlKind::Text ? 0.5 : 1.0);
            };
        }
    }
    // Looks the block up anew on each call, because a rebuild replaces the blocks. A reference
    // kept across a rebuild would dangle.
    EffectBlock& block(size_t index) { return *pane->effectSettings().at(index); }
    void click(int32_t x, int32_t y) {
        // Moves the clock on, so that two clicks in a row are far apart in time for the controls.
        devices.now += 1000;
        send(MessageKind::LButtonDown, x, y);
        send(MessageKind::LButtonUp, x, y);
    }
    bool dropOn(MessageKind kind, int32_t x, int32_t y, const std::u16string& file) {
        Platform::Ui::DropRecord record;
        record.files = {file};
        record.point = {x, y};
        Message message;
        message.kind = kind;
        message.point = {x, y};
        // The handler writes its answer into the local record through this pointer, and the answer
        // is read once handleMessage returns.
        message.drop = &record;
        router.handleMessage(&window, message);
        return record.accepted;
    }
};

TEST_F(EffectBlockControlTest, RowsComeInItemOrderTheOutputsFirstAndShareLines) {
    registerRows();
    const Edit::ObjectHandle object = showObject({u"ぼかし"});
    ASSERT_EQ(pane->effectSettings().size(), 2u);
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    for (const auto& row : block(0).rows())
        rows.emplace_back(row->effect()->name(), row->getItem()->name());
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"標準描画", u"X"},
        {u"標準描画", u"テキスト"},
        {u"標準描画", u"ファイル"},
        {u"標準描画", u"対象レイヤー数"},
        {u"画像ファイル", u"X"},
        {u"画像ファイル", u"テキスト"},
        {u"画像ファイル", u"ファイル"},
        {u"画像ファイル", u"対象レイヤー数"}};
    // Block 0 lists the rows of the output effect before those of the picture effect, and within
    // an effect they keep the item order.
    EXPECT_EQ(rows, expected);
    // The text row shares its line: three lines an effect.
    EXPECT_EQ(block(0).fullRect().height, 22 + 6 * 20);
    EXPECT_EQ(block(1).fullRect().y, 30 + 22 + 6 * 20);
    EXPECT_EQ(pane->contentHeight(), 22 + 6 * 20 + 22 + 3 * 20);
    const auto& second = block(1).rows();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[1]->fullRect().y, second[2]->fullRect().y);
    // Half of the block's 190 pixels.
    EXPECT_EQ(second[1]->fullRect().width, 95);
    EXPECT_EQ(block(1).findFileItemControl(), second[2].get());
    EXPECT_EQ(block(0).header().title(), u"画像ファイル [標準描画]");

    // The rows of one pass share the Tab group; the next pass starts another.
    std::vector<std::shared_ptr<Control::EditFocusGroup::Members>> groups;
    // Replaces only the maker for number rows with one that notes the current group. Block 0 has
    // two such rows, one per effect, and block 1 has one, which gives the three entries.
    Component::rowMakers()[EffectItemControlKind::Number] =
        [&groups](EffectBlock& owner, const Component::EffectHandle& effect, Effect::EffectItem& item) {
            groups.push_back(EffectBlock::getEditFocusGroup());
            return std::make_shared<RecordingRow>(owner, effect, item, 1.0);
        };
    block(0).createItemControls();
    block(1).createItemControls();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], groups[1]);
    EXPECT_NE(groups[1], groups[2]);
    // Restores the plain maker for the rebuilds below. The rows were created by direct calls to
    // the blocks, so the pane is asked to lay them out again.
    registerRows();
    pane->relayoutBlocks();

    // The fold button folds only its block, as no edit.
    const size_t count = steps();
    click(5, block(1).fullRect().y + 10);
    EXPECT_TRUE(object->effects[2]->folded);
    EXPECT_TRUE(block(1).rows().empty());
    EXPECT_EQ(pane->contentHeight(), 22 + 6 * 20 + 22);
    EXPECT_EQ(steps(), count);
    // The position is read again from the block, and unfolding must bring back all four rows.
    click(5, block(1).fullRect().y + 10);
    EXPECT_EQ(block(1).rows().size(), 4u);
}

TEST_F(EffectBlockControlTest, ChecksInTheTitleBarsEditTheirEffectsAndObject) {
    const Edit::ObjectHandle object = showObject({u"ぼかし"});
    // The filter block: enable at the right end, then lock, then switch.
    EXPECT_EQ(block(1).header().button(HeaderButtonKind::Enable)->toolTipText, u"フィルタ効果の有効・無効");
    EXPECT_EQ(block(0).header().button(HeaderButtonKind::Enable)->toolTipText, u"オブジェクトの表示・非表示");
    // Ten pixels down is within the 22-pixel title bar. Its buttons stand 18 pixels apart, with
    // enable at x 178 and lock at 160.
    const int32_t filterY = block(1).fullRect().y + 10;
    expectOneStep([&] { click(178, filterY); }, "enable");
    EXPECT_TRUE(object->effects[2]->disabled);
    expectOneStep([&] { click(160, filterY); }, "lock");
    EXPECT_TRUE(object->effects[2]->locked);
    EXPECT_FALSE(object->effects[0]->locked);

    // Camera (fifth from the right) and clipping (fourth) rebuild the blocks once the click is over.
    ASSERT_TRUE(object->camera);
    // In block 0 the fifth button from the right is at 178 - 4 * 18 = 106 and the fourth at 124.
    click(106, 41);
    // The rebuild is put off because it destroys the button that is still handling the click. It
    // has to run before the next click, which needs the new blocks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(object->camera);
    click(124, 41);
    QCoreApplication::processEvents();
    EXPECT_TRUE(object->clipping);
    // Camera and clipping exclude each other, so turning the camera on must clear the clipping set
    // just before.
    click(106, 41);
    QCoreApplication::processEvents();
    EXPECT_TRUE(object->camera);
    EXPECT_FALSE(object->clipping);
}

// No rows are registered, so each block is 22 pixels high and they start at y 30, 52, 74 and 96.
TEST_F(EffectBlockControlTest, FilterBlocksDragPastTheirNeighboursAsOneUndoStep) {
    const Edit::ObjectHandle object = showObject({u"ぼかし", u"反復", u"ぼかし"});
    // Holds the effect itself, as its index changes during the drag.
    const auto dragged = object->effects[2];
    // The object's own block does not drag.
    devices.now += 1000;
    send(MessageKind::LButtonDown, 50, 40);
    EXPECT_EQ(router.cursor.asked, Window::Cursor::No);
    EXPECT_EQ(EffectBlock::selectedBlock(), nullptr);
    send(MessageKind::LButtonUp, 50, 40);

    // The effect passes two neighbours between press and release, yet the whole drag must be a
    // single undo step.
    expectOneStep(
        [&] {
            devices.now += 1000;
            send(MessageKind::LButtonDown, 100, 60);
            EXPECT_EQ(router.cursor.asked, Window::Cursor::ScrollNS);
            EXPECT_EQ(EffectBlock::selectedBlock(), &block(1));
            // Down past the next block's height and 4 pixels from the block's top at 52.
            send(MessageKind::MouseMove, 100, 78);
            EXPECT_EQ(object->effects[2], dragged);
            send(MessageKind::MouseMove, 100, 79);
            EXPECT_EQ(object->effects[3], dragged);
            EXPECT_EQ(block(2).effect(), dragged);
            send(MessageKind::MouseMove, 100, 115);
            send(MessageKind::LButtonUp, 100, 115);
        },
        "drag");
    EXPECT_EQ(object->effects[4], dragged);
    EXPECT_EQ(EffectBlock::selectedBlock(), nullptr);
}

TEST_F(EffectBlockControlTest, TheBlockMenuOpensOnTheBlockAndDroppedPicturesGoToTheFileRow) {
    registerRows();
    const Edit::ObjectHandle object = showObject({u"ぼかし"});
    {
        MenuAnswer answer(u"コピー");
        send(MessageKind::ContextMenu, 100, block(1).fullRect().y + 10);
        EXPECT_EQ(answer.shown, 1);
    }
    ASSERT_EQ(pane->effectClipboard.entries.size(), 1u);
    EXPECT_EQ(std::u16string(pane->effectClipboard.entries[0]->name()), u"ぼかし");
    // The block is selected only while its menu is open.
    EXPECT_EQ(EffectBlock::selectedBlock(), nullptr);

    const int32_t y = block(1).fullRect().y + 5;
    // The cast holds because registerRows makes every row a RecordingRow. The reference is good
    // until the cut below rebuilds the blocks.
    auto& row = static_cast<RecordingRow&>(*block(1).findFileItemControl());
    // Must exist before the drag, so that the tip shown over the block can be read without a real
    // window.
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    EXPECT_FALSE(dropOn(MessageKind::DragOver, 100, y, u"a.txt"));
    EXPECT_FALSE(tips.shown());
    EXPECT_FALSE(dropOn(MessageKind::Drop, 100, y, u"a.txt"));
    EXPECT_TRUE(row.files.empty());
    EXPECT_TRUE(dropOn(MessageKind::DragOver, 100, y, u"b.png"));
    EXPECT_EQ(tips.text(), u"ファイルを設定");
    EXPECT_TRUE(dropOn(MessageKind::Drop, 100, y, u"b.png"));
    // One entry for a drag and a drop shows that dragging over the block only asks and shows the
    // tip, while the drop sets the file.
    EXPECT_EQ(row.files, (std::vector<std::u16string>{u"b.png"}));

    // A command that rebuilds the blocks from the menu of one of them.
    MenuAnswer cut(u"切り取り");
    // Cutting removes the effect whose block opened the menu, so the block must outlast its own
    // handler. The object keeps its first two effects, and just their shared block remains.
    send(MessageKind::ContextMenu, 100, block(1).fullRect().y + 10);
    EXPECT_EQ(object->effects.size(), 2u);
    EXPECT_EQ(pane->effectSettings().size(), 1u);
}

} // namespace
