/*
 * Pins down the registry of built-in effects: their order, type words, usages and categories,
 * which of them each menu offers, and the items each one carries. Two tables drive most of it, one
 * with a row of head data per effect and one with its items written as text, and both are looked
 * up by effect name in a service built anew for every test. The later tests change items, let the
 * effect update which rows it shows, and send every effect through an ini section and back.
 * Adding, reordering or altering an effect means changing both tables to match.
 */
#include "objects/BuiltinEffects.h"

#include "../effect/FakeResourceLists.h"
#include "../effect/RegistryFixture.h"
#include "../media/MediaGpu.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "effect/OptionLists.h"
#include "filters/BlurFilters.h"
#include "objects/SceneChange.h"
#include "objects/TimeControl.h"
#include "render/ScriptEdit.h"
#include "support/YuvTables.h"
#include "timeline/EffectManager.h"

#include <algorithm>
#include <charconv>

namespace {

using namespace Effect;

// The head data of one effect. Its place in the table counts too, since the menu order is checked
// against it.
struct Row {
    const char16_t* name;
    // Compared with the prototype's whole type word.
    uint16_t type;
    // Does not follow from the type word alone: 部分フィルタ and カメラ制御 share 0x104 but have usage 1 and
    // 4. The values combine as bits, so 時間制御(オブジェクト) with 5 carries both 1 and 4.
    uint8_t usage;
    // Checked twice, against the prototype's own category and against the label of its
    // registration. An empty string means the effect has no category.
    const char16_t* category;
};

// The built-in effects in registration order, from 9 on.
const Row kBuiltins[] = {
    {u"動画ファイル", 0x301, 3, u""},
    {u"画像ファイル", 0x101, 1, u""},
    {u"音声ファイル", 0x201, 2, u""},
    {u"モデルファイル", 0x101, 1, u""},
    {u"テキスト", 0x101, 1, u""},
    {u"図形", 0x101, 1, u""},
    {u"シーン", 0x301, 3, u""},
    {u"フレームバッファ", 0x101, 1, u""},
    {u"オーディオバッファ", 0x201, 2, u""},
    {u"直前オブジェクト", 0x101, 1, u""},
    {u"標準描画", 0x102, 1, u""},
    {u"音声再生", 0x202, 2, u""},
    {u"映像再生", 0x302, 3, u""},
    {u"基本出力", 0x102, 1, u""},
    {u"パーティクル出力", 0x102, 1, u""},
    {u"部分フィルタ", 0x104, 1, u""},
    {u"グループ制御", 0x104, 1, u"オブジェクト制御"},
    {u"グループ制御(音声)", 0x204, 2, u"オブジェクト制御"},
    {u"カメラ制御", 0x104, 4, u"オブジェクト制御"},
    {u"時間制御(オブジェクト)", 0x304, 5, u"オブジェクト制御"},
    {u"音声波形表示", 0x101, 1, u"カスタムオブジェクト"},
    {u"色調補正", 0x103, 1, u"色調整"},
    {u"グラデーション", 0x103, 1, u"色調整"},
    {u"単色化", 0x103, 1, u"色調整"},
    {u"特定色域変換", 0x103, 1, u"色調整"},
    {u"拡張色設定", 0x103, 1, u"色調整"},
    {u"クリッピング", 0x103, 1, u"クリッピング"},
    {u"斜めクリッピング", 0x103, 1, u"クリッピング"},
    {u"扇クリッピング", 0x103, 1, u"クリッピング"},
    {u"マスク", 0x103, 1, u"クリッピング"},
    {u"ぼかし", 0x103, 1, u"ぼかし"},
    {u"レンズブラー", 0x103, 1, u"ぼかし"},
    {u"放射ブラー", 0x103, 1, u"ぼかし"},
    {u"方向ブラー", 0x103, 1, u"ぼかし"},
    {u"境界ぼかし", 0x103, 1, u"ぼかし"},
    {u"グロー", 0x103, 1, u"光効果"},
    {u"発光", 0x103, 1, u"光効果"},
    {u"閃光", 0x103, 1, u"光効果"},
    {u"拡散光", 0x103, 1, u"光効果"},
    {u"ライト", 0x103, 1, u"光効果"},
    {u"色ずれ", 0x103, 1, u"光効果"},
    {u"縁取り", 0x103, 1, u"装飾"},
    {u"枠線", 0x103, 1, u"装飾"},
    {u"ドロップシャドウ", 0x103, 1, u"装飾"},
    {u"凸エッジ", 0x103, 1, u"装飾"},
    {u"クロマキー", 0x103, 1, u"抽出"},
    {u"ルミナンスキー", 0x103, 1, u"抽出"},
    {u"カラーキー", 0x103, 1, u"抽出"},
    {u"エッジ抽出", 0x103, 1, u"抽出"},
    {u"波紋", 0x103, 1, u"変形"},
    {u"ラスター", 0x103, 1, u"変形"},
    {u"極座標変換", 0x103, 1, u"変形"},
    {u"ディスプレイスメントマップ", 0x103, 1, u"変形"},
    {u"リサイズ", 0x103, 1, u"変形"},
    {u"シャープ", 0x103, 1, u"加工"},
    {u"ノイズ除去", 0x103, 1, u"加工"},
    {u"インターレース解除", 0x103, 1, u"加工"},
    {u"ノイズ", 0x103, 1, u"加工"},
    {u"モザイク", 0x103, 1, u"加工"},
    {u"オフスクリーン描画", 0x103, 1, u""},
    {u"画像ループ", 0x103, 1, u"配置"},
    {u"オブジェクト分割", 0x103, 1, u"配置"},
    {u"フェード", 0x103, 1, u"切り替え効果"},
    {u"ワイプ", 0x103, 1, u"切り替え効果"},
    {u"シーンチェンジ", 0x104, 5, u"シーンチェンジ"},
    {u"振動", 0x103, 1, u"アニメーション効果"},
    {u"スクリプト制御", 0x103, 1, u"アニメーション効果"},
    {u"並行光源(カメラ制御)", 0x403, 4, u"カメラ制御"},
    {u"環境光(カメラ制御)", 0x403, 4, u"カメラ制御"},
    {u"ライトブルーム(カメラ制御)", 0x403, 4, u"カメラ制御"},
    {u"材質設定(カメラ制御)", 0x103, 1, u"カメラ制御"},
    {u"カメラ制御オプション", 0x103, 1, u"カメラ制御"},
    {u"座標", 0x103, 1, u"基本効果"},
    {u"拡大率", 0x103, 1, u"基本効果"},
    {u"透明度", 0x103, 1, u"基本効果"},
    {u"回転", 0x103, 1, u"基本効果"},
    {u"領域拡張", 0x103, 1, u"基本効果"},
    {u"反転", 0x103, 1, u"基本効果"},
    {u"音量フェード", 0x203, 2, u"音声効果"},
    {u"モノラル化", 0x203, 2, u"音声効果"},
    {u"音量調整", 0x203, 2, u"音声効果"},
};

using TestSupport::FakeResourceLists;

// Builds a complete effect service for each test, so one that registers further effects does not
// disturb the next.
class BuiltinEffectsTest : public TestSupport::RegistryFixture {
protected:
    // The order matters: the base fixture, the tables and lists, and the graphics device all come
    // before the service, because registering creates the effects that use them.
    void SetUp() override {
        RegistryFixture::SetUp();
        TestSupport::loadYuvTables();
        // The font, figure and transition lists are shared by the whole process. They are emptied
        // here so that none is left over from an earlier test, and the choices come from the
        // resources of this fixture.
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
        OptionList::resetTransitions();
        // Filter classes load their programs at registration.
        MediaGpu::shared();
        // Built last: its constructor runs the registration of the built-in effects, so everything
        // they need must be ready by now.
        service = std::make_unique<EffectService>(registerBuiltinEffects);
    }
    void TearDown() override {
        // The service goes first, while the lists its effects chose from still exist. The lists
        // are then reset again, so that tests of other fixtures do not find the entries of this
        // one.
        service.reset();
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
        OptionList::resetTransitions();
        RegistryFixture::TearDown();
    }

    // A member and not a local of SetUp, so it is in place before SetUp runs and lasts for the
    // whole test. The font item's two choices in the item table depend on it.
    FakeResourceLists resources;
    // Created and released by hand in SetUp and TearDown, because its lifetime has to sit inside
    // that of the shared lists.
    std::unique_ptr<EffectService> service;
};

// Walks the head table and the registry side by side. The 81 rows take orders 9 to 89 without a
// gap, so an effect registered in the wrong place fails here and at every row after it up to where
// it belongs.
TEST_F(BuiltinEffectsTest, RegistersEveryEffectInMenuOrderWithItsHead) {
    // Problems met while registering are collected by the base fixture; a broken head would show
    // up here first.
    EXPECT_TRUE(errors.empty());
    // Fatal on failure, since the order numbers further down are worked out from this count.
    ASSERT_EQ(std::size(kBuiltins), 81u);
    int order = 9;
    for (const Row& row : kBuiltins) {
        SCOPED_TRACE(System::toUtf8String(row.name));
        const EffectDefine& define = service->findEffect(row.name);
        // The counter advances once per row, so the order is checked by position and not stored in
        // the table.
        EXPECT_EQ(define.order, order++);
        EXPECT_EQ(define.prototype()->typeWord(), row.type);
        EXPECT_EQ(define.getUsage(), row.usage);
        EXPECT_EQ(std::u16string(define.prototype()->category()), row.category);
        EXPECT_EQ(define.label, row.category);
        EXPECT_EQ(define.hide, 0);
    }
    // With no filter at all the menu holds every registered effect, so nothing was registered
    // beyond the table.
    EXPECT_EQ(service->getEffectMenuList(0, 0, 0).size(), 81u);
    // The next registration after them takes 90.
    service->registerEffect<ScriptEdit>(); // a duplicate, which still takes its number
    service->registerEffect("Fake",
                            [] { return std::make_shared<TestSupport::FakeEffect>(u"後", 0x103, 1, u""); });
    // The built-in effects end at 89 and the rejected duplicate uses up 90, so the fake effect
    // gets 91. Order numbers can therefore have gaps, and code that reads them must not treat them
    // as indexes.
    EXPECT_EQ(service->findEffect(u"後").order, 91);
}

// The object menu is compared as a list of orders, which checks its content and its sequence at
// once.
TEST_F(BuiltinEffectsTest, ObjectMenuListsInputsControlsAndTheParticleOutput) {
    std::vector<int32_t> orders;
    for (const EffectMenuDefine* define : service->getEffectMenuList(200, 0, 0)) {
        orders.push_back(define->order);
    }
    // Orders count from 9 in the head table. 9 to 18 are the ten inputs from 動画ファイル to 直前オブジェクト,
    // 23 is パーティクル出力, 24 to 29 run from 部分フィルタ to 音声波形表示, and 73 is シーンチェンジ. The gap from 19 to 22
    // is the four ordinary outputs, which this menu does not offer.
    const std::vector<int32_t> expected = {9,  10, 11, 12, 13, 14, 15, 16, 17,
                                           18, 23, 24, 25, 26, 27, 28, 29, 73};
    EXPECT_EQ(orders, expected);
    // The last argument narrows the list. The three names checked have usage 4, 5 and 5, so all of
    // them carry bit 4.
    for (const EffectMenuDefine* define : service->getEffectMenuList(0, 0, 1)) {
        EXPECT_NE(std::u16string(define->getKey()), u"カメラ制御");
        EXPECT_NE(std::u16string(define->getKey()), u"時間制御(オブジェクト)");
        EXPECT_NE(std::u16string(define->getKey()), u"シーンチェンジ");
    }
}

// Two lookups that other code builds on: the default instance of an effect by class and name, and
// the output that goes with an input.
TEST_F(BuiltinEffectsTest, DefaultEffectsAndOutputChoice) {
    // Compares addresses, so the default effect has to be the registered prototype itself and not
    // an equal copy. A caller that changes it would change the prototype.
    EXPECT_EQ(&service->getDefaultEffect<BokashiFilter>(u"ぼかし"),
              service->findEffect(u"ぼかし").prototype().get());
    EXPECT_EQ(&service->getDefaultEffect<BlurFilter>(u"放射ブラー"),
              service->findEffect(u"放射ブラー").prototype().get());
    // The name exists but belongs to another class, as ぼかし is a BokashiFilter. The lookup checks
    // the class and throws instead of returning a wrongly typed reference.
    EXPECT_THROW(service->getDefaultEffect<BlurFilter>(u"ぼかし"), std::runtime_error);
    // The choice depends on the input: the frame buffer gets the basic output, a scene gets the
    // one with both picture and sound, and a figure gets the standard drawing.
    EXPECT_EQ(std::u16string(service->getOutputEffect(service->findEffect(u"フレームバッファ")).getKey()),
              u"基本出力");
    EXPECT_EQ(std::u16string(service->getOutputEffect(service->findEffect(u"シーン")).getKey()), u"映像再生");
    EXPECT_EQ(std::u16string(service->getOutputEffect(service->findEffect(u"図形")).getKey()), u"標準描画");
}

// A new particle object has nothing to emit until it is given a figure of its own.
TEST_F(BuiltinEffectsTest, TheParticleOutputOnAnEmptyObjectEmitsAFigure) {
    Edit::Object object(0, 0, 10);
    // The object has no effects yet, so setting its output has to supply an input as well. The
    // result is two effects, with the figure first and the particle output after it.
    Edit::EffectManager::setOutputEffect(object, service->findEffect(u"パーティクル出力"));
    // Fatal, because the two checks below index the list.
    ASSERT_EQ(object.effects.size(), 2u);
    EXPECT_TRUE(service->findEffect(u"図形").isDefineOf(*object.effects[0]));
    EXPECT_TRUE(service->findEffect(u"パーティクル出力").isDefineOf(*object.effects[1]));
}

// Asking for a layer range works only on an effect that has one. The blur falls back to a call
// that throws, while the group control returns its own item.
TEST_F(BuiltinEffectsTest, ProcessingIsNotImplementedYet) {
    auto blur = service->createEffect(u"ぼかし");
    try {
        blur->getLayerRange();
        // Reached only when nothing was thrown, which makes a silent return count as a failure.
        FAIL();
    } catch (const std::runtime_error& e) {
        // Only part of the message is compared, so the rest of its wording is free to change.
        EXPECT_NE(std::string(e.what()).find("not implement."), std::string::npos);
    }
    auto group = service->createEffect(u"グループ制御");
    // The returned item is recognised by its name, the same one that stands last in the group
    // control's row of the item table.
    EXPECT_EQ(group->getLayerRange().name(), u"対象レイヤー数");
}

// The defaults are loaded explicitly, so what is tested is the state a newly placed time control
// starts in. Its position runs from 0 to 100 in a straight line, so time maps to itself.
TEST_F(BuiltinEffectsTest, TimeControlStartsMappingTimeToItself) {
    auto created = service->createEffect(u"時間制御(オブジェクト)");
    created->setItemData(service->findEffect(u"時間制御(オブジェクト)").loadDefault());
    const auto& position = static_cast<TimeControl&>(*created).position;
    // Compared by address: the item points at the movement owned by the service, so the item must
    // not be used after the service is gone.
    EXPECT_EQ(position.movement, &service->findMovement(u"直線移動(時間制御)"));
    // The text form gives the start value, the end value, the movement's name and then its flags.
    EXPECT_EQ(position.toString(), "0.000,100.000,直線移動(時間制御),0");
    const auto* movie = service->findEffect(u"動画ファイル").prototype().get();
    // The movie's first item is its play position. Before a file is set both ends of the range are
    // 0.
    EXPECT_EQ(movie->items()[0]->toString(), "0.000,0.000,再生範囲,0");
    // The movie's position has a type code of its own, 10 in the item table, where the audio
    // file's position is a plain number with code 1.
    EXPECT_EQ(movie->items()[0]->typeCode(), kItemPlayPosition);
}

// The items of a scene change are shared by all its transitions, and the chosen transition decides
// which of them are shown.
TEST_F(BuiltinEffectsTest, SceneChangeShowsTheItemsOfItsTransition) {
    auto effect = service->createEffect(u"シーンチェンジ");
    auto& sceneChange = static_cast<SceneChange&>(*effect);
    EXPECT_FALSE(sceneChange.reverse.visible);
    // Selects by the name of the transition. This alone changes no visibility; the update that
    // follows works it out again.
    sceneChange.kind.fromString("スライス");
    sceneChange.updateItemState();
    // This transition uses direction, division count and orientation, so those rows appear, while
    // the angle and the aspect check stay hidden.
    EXPECT_TRUE(sceneChange.reverse.visible);
    EXPECT_TRUE(sceneChange.division.visible);
    EXPECT_TRUE(sceneChange.vertical.visible);
    EXPECT_FALSE(sceneChange.angle.visible);
    EXPECT_FALSE(sceneChange.keepAspect.visible);
}

// Writes a number as briefly as it can, so the table may say "100" or "0.5". Ten significant
// digits hide the rounding of values such as 1 / 1000, and to_chars ignores the locale, so the
// decimal point stays a point.
std::string shortNumber(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 10).ptr;
    // No terminating zero is written, so the string is built from the range that was filled.
    return std::string(text, end);
}

// One item as "name:code" and what its kind holds: a number its default, range, step and a movement
// other than the default one; an integer its value and range; a check on/off; a colour its rgb or "-"
// when unset; a select its value over its list's size; "~" marks an item without a row.
std::string describe(const EffectItem& item) {
    // Every item starts with its name and type code. A kind that no branch below knows ends there,
    // which is why a file item reads just "ファイル:6".
    std::string text = System::toUtf8String(item.name()) + ":" + std::to_string(item.typeCode());
    bool shown = true;
    if (const auto* number = dynamic_cast<const EffectItemNumber*>(&item)) {
        // Numbers are stored as integers multiplied by their scale, and the division brings back
        // what the user sees. With a scale of 1000, a stored 100000 prints as 100 and the step as
        // 1 / 1000 = 0.001.
        const double scale = number->scale;
        // Prints the default, not the current values, and so differs from the integer branch,
        // which prints the value the item holds.
        text += " " + shortNumber(number->defaultValue / scale) + " " + shortNumber(number->minimum / scale) +
                ".." + shortNumber(number->maximum / scale) + " /" + shortNumber(1.0 / scale);
        // The movement is added only when it is something else than 移動無し, which keeps the many
        // plain rows short. The play ranges and the time control's position are the ones that show
        // it.
        if (std::u16string_view(number->movement->name()) != u"移動無し") {
            text += " " + System::toUtf8String(number->movement->name());
        }
        // Visibility is read for numbers, integers and checks. The other kinds keep the initial
        // true, so they can never get the "~" mark.
        shown = number->visible;
    } else if (const auto* integer = dynamic_cast<const EffectItemInteger*>(&item)) {
        text += " " + std::to_string(integer->value) + " " + std::to_string(integer->minimum) + ".." +
                std::to_string(integer->maximum);
        shown = integer->visible;
    } else if (const auto* check = dynamic_cast<const EffectItemCheck*>(&item)) {
        text += check->value ? " on" : " off";
        shown = check->visible;
    } else if (const auto* color = dynamic_cast<const EffectItemColor*>(&item)) {
        // An unset colour prints "-" in place of its channels, so the table can tell "no colour
        // chosen" from black, which prints 000000.
        text += color->unset ? std::string(" -") : " " + color->toString();
    } else if (const auto* select = dynamic_cast<const EffectItemSelect*>(&item)) {
        // The size of the list is part of the text, so an added or lost choice fails the test even
        // when the selected value stays the same. The font item prints 0/2, and the scene change
        // 0/15.
        text +=
            " " + std::to_string(select->value) + "/" + std::to_string(select->choices().entries().size());
    } else if (const auto* figure = dynamic_cast<const EffectItemComboFile*>(&item)) {
        text += " " + std::to_string(figure->value);
    } else if (const auto* mask = dynamic_cast<const EffectItemMaskSelect*>(&item)) {
        text += " " + std::to_string(mask->figure);
    } else if (const auto* group = dynamic_cast<const EffectItemNumberGroup*>(&item)) {
        // A group prints the names of the items it ties together, so renaming one of them without
        // the group would show up here.
        text += " " + System::toUtf8String(group->getMemberNameList());
    }
    return shown ? text : text + "~";
}

// Joins the items in list order with "|", so a moved item fails just as a changed one does. An
// effect without items gives an empty string, as 直前オブジェクト and オフスクリーン描画 have in the table.
std::string describeItems(const EffectBase& effect) {
    std::string text;
    for (const EffectItem* item : effect.items()) {
        text += (text.empty() ? "" : "|") + describe(*item);
    }
    return text;
}

// Every built-in effect's items in list order, as describe() writes them; the values are those of each
// effect's own tables.
const std::pair<const char16_t*, const char*> kItemTables[] = {
    {u"動画ファイル", "再生位置:10 0 0..100000 /0.001 再生範囲|"
                      "再生速度:1 100 -2000..2000 /0.01|"
                      "ファイル:6|"
                      "トラック:0 0 0..0~|"
                      "ループ再生:2 off|"
                      "音声付き:200 0 0..1~|"
                      "YUV:19"},
    {u"画像ファイル", "ファイル:6|"
                      "表示番号:1 0 0..10000 /1~|"
                      "連番ファイル:2 off"},
    {u"音声ファイル", "再生位置:1 0 0..100000 /0.001 再生範囲|"
                      "再生速度:1 100 -2000..2000 /0.01|"
                      "ファイル:6|"
                      "トラック:0 0 0..0~|"
                      "ループ再生:2 off"},
    {u"モデルファイル", "ファイル:6|"
                        "座標系を調整:2 off"},
    {u"テキスト", "サイズ:1 40 1..1000 /0.01|"
                  "字間:1 0 -500..500 /0.01|"
                  "行間:1 0 -500..500 /0.01|"
                  "表示速度:1 0 0..100 /0.01|"
                  "フォント:16 0/2|"
                  "文字色:7 ffffff|"
                  "影・縁色:7 000000|"
                  "文字装飾:9 0/7|"
                  "文字揃え:9 0/18|"
                  "B:3 off|"
                  "I:3 off|"
                  "テキスト:4|"
                  "文字毎に個別オブジェクト:2 off|"
                  "移動座標上に表示:2 off~|"
                  "オブジェクトの長さを自動調節:2 off"},
    {u"図形", "図形の種類:13 1|"
              "サイズ:1 100 0..4000 /1|"
              "縦横比:1 0 -100..100 /0.01|"
              "ライン幅:1 4000 0..4000 /1|"
              "色:7 ffffff|"
              "角を丸くする:2 off"},
    {u"シーン", "再生位置:1 0 0..100000 /0.001 再生範囲|"
                "再生速度:1 100 -2000..2000 /0.01|"
                "シーン:11 0 0..1000000|"
                "ループ再生:2 off"},
    {u"フレームバッファ", "アルファチャンネルを維持:2 on|"
                          "フレームバッファをクリア:2 off"},
    {u"オーディオバッファ", "オーディオバッファをクリア:2 on"},
    {u"直前オブジェクト", ""},
    {u"標準描画", "X:1 0 -100000..100000 /0.01|"
                  "Y:1 0 -100000..100000 /0.01|"
                  "Z:1 0 -100000..100000 /0.01|"
                  "Group:20 [X,Y,Z]|"
                  "中心X:1 0 -5000..5000 /0.01|"
                  "中心Y:1 0 -5000..5000 /0.01|"
                  "中心Z:1 0 -5000..5000 /0.01|"
                  "X軸回転:1 0 -3600..3600 /0.01|"
                  "Y軸回転:1 0 -3600..3600 /0.01|"
                  "Z軸回転:1 0 -3600..3600 /0.01|"
                  "拡大率:1 100 0..10000 /0.001|"
                  "縦横比:1 0 -100..100 /0.001|"
                  "透明度:1 0 0..100 /0.01|"
                  "合成モード:8 0/13"},
    {u"音声再生", "音量:1 100 0..1000 /0.01|"
                  "左右:1 0 -100..100 /0.01"},
    {u"映像再生", "X:1 0 -100000..100000 /0.01|"
                  "Y:1 0 -100000..100000 /0.01|"
                  "Z:1 0 -100000..100000 /0.01|"
                  "Group:20 [X,Y,Z]|"
                  "中心X:1 0 -5000..5000 /0.01|"
                  "中心Y:1 0 -5000..5000 /0.01|"
                  "中心Z:1 0 -5000..5000 /0.01|"
                  "X軸回転:1 0 -3600..3600 /0.01|"
                  "Y軸回転:1 0 -3600..3600 /0.01|"
                  "Z軸回転:1 0 -3600..3600 /0.01|"
                  "拡大率:1 100 0..10000 /0.001|"
                  "縦横比:1 0 -100..100 /0.001|"
                  "透明度:1 0 0..100 /0.01|"
                  "合成モード:8 0/13|"
                  "音量:1 100 0..1000 /0.01"},
    {u"基本出力", "X:1 0 -10000..10000 /1|"
                  "Y:1 0 -10000..10000 /1|"
                  "Group:20 [X,Y]|"
                  "拡大率:1 100 0..10000 /0.001|"
                  "透明度:1 0 0..100 /0.01|"
                  "合成モード:8 0/13"},
    {u"パーティクル出力", "X:1 0 -100000..100000 /0.01|"
                          "Y:1 0 -100000..100000 /0.01|"
                          "Z:1 0 -100000..100000 /0.01|"
                          "Group:20 [X,Y,Z]|"
                          "出力頻度:1 20 0..500 /0.1|"
                          "出力速度:1 400 0..20000 /0.1|"
                          "加速度:1 0 -20000..20000 /0.1|"
                          "出力方向:1 0 -3600..3600 /0.01|"
                          "拡散角度:1 30 0..360 /0.01|"
                          "透過率:1 0 0..100 /0.01|"
                          "透過速度:1 0 -200..200 /0.01|"
                          "拡大率:1 100 0..10000 /0.001|"
                          "拡大速度:1 0 -1000..1000 /0.001|"
                          "回転角:1 0 -3600..3600 /0.01|"
                          "回転速度:1 0 -10..10 /0.01|"
                          "重力:1 0 -2000..2000 /0.01|"
                          "生存時間:1 0 0..600 /0.1|"
                          "移動範囲の座標からランダムに出力:2 off|"
                          "出力方向の基準を移動方向にする:2 off|"
                          "回転角の基準を移動方向にする:2 off|"
                          "3Dランダム回転:2 off|"
                          "合成モード:8 0/13"},
    {u"部分フィルタ", "X:1 0 -5000..5000 /1|"
                      "Y:1 0 -5000..5000 /1|"
                      "Group:20 [X,Y]|"
                      "回転:1 0 -3600..3600 /0.01|"
                      "サイズ:1 100 0..4000 /1|"
                      "縦横比:1 0 -100..100 /0.01|"
                      "ぼかし:1 0 0..1000 /1|"
                      "マスクの種類:15 1|"
                      "シーンの長さを合わせる:2 off|"
                      "マスクの反転:2 off"},
    {u"グループ制御", "X:1 0 -100000..100000 /0.01|"
                      "Y:1 0 -100000..100000 /0.01|"
                      "Z:1 0 -100000..100000 /0.01|"
                      "Group:20 [X,Y,Z]|"
                      "X軸回転:1 0 -3600..3600 /0.01|"
                      "Y軸回転:1 0 -3600..3600 /0.01|"
                      "Z軸回転:1 0 -3600..3600 /0.01|"
                      "拡大率:1 100 0..10000 /0.001|"
                      "対象レイヤー数:12 0 0..1000"},
    {u"グループ制御(音声)", "音量:1 100 0..1000 /0.01|"
                            "左右:1 0 -100..100 /0.01|"
                            "対象レイヤー数:12 0 0..1000"},
    {u"カメラ制御", "X:1 0 -100000..100000 /0.01|"
                    "Y:1 0 -100000..100000 /0.01|"
                    "Z:1 -1024 -100000..100000 /0.01|"
                    "Group:20 [X,Y,Z]|"
                    "目標X:1 0 -100000..100000 /0.01|"
                    "目標Y:1 0 -100000..100000 /0.01|"
                    "目標Z:1 0 -100000..100000 /0.01|"
                    "Group2:20 [目標X,目標Y,目標Z]|"
                    "目標レイヤー:1 0 0..1000 /1|"
                    "傾き:1 0 -3600..3600 /0.01|"
                    "視野角:1 0 0..120 /0.01|"
                    "対象レイヤー数:12 0 0..1000"},
    {u"時間制御(オブジェクト)", "位置:1 0 0..100 /0.001 直線移動(時間制御)|"
                                "繰り返し:0 1 1..100|"
                                "コマ落ち:0 1 1..100|"
                                "対象レイヤー数:12 0 0..1000"},
    {u"音声波形表示", "横幅:1 800 10..4000 /1|"
                      "高さ:1 400 10..4000 /1|"
                      "再生位置:1 0 0..20000 /0.001 再生範囲|"
                      "再生速度:1 100 -2000..2000 /0.01|"
                      "音量:1 100 0..1000 /0.01|"
                      "ファイル:6|"
                      "波形の色:7 ffffff|"
                      "波形のプリセット:18|"
                      "スペクトラム表示:3 off|"
                      "ミラー表示:3 off|"
                      "横解像度:0 0 0..4000|"
                      "縦解像度:0 0 0..4000|"
                      "横スペース:0 0 0..100|"
                      "縦スペース:0 0 0..100"},
    {u"色調補正", "明るさ:1 100 0..200 /0.01|"
                  "コントラスト:1 100 0..200 /0.01|"
                  "色相:1 0 -3600..3600 /0.01|"
                  "輝度:1 100 0..200 /0.01|"
                  "彩度:1 100 0..200 /0.01|"
                  "飽和する:2 on"},
    {u"グラデーション", "強さ:1 100 0..100 /0.1|"
                        "中心X:1 0 -5000..5000 /0.1|"
                        "中心Y:1 0 -5000..5000 /0.1|"
                        "Group:20 [中心X,中心Y]|"
                        "角度:1 0 -3600..3600 /0.01|"
                        "幅:1 100 0..2000 /1|"
                        "合成モード:8 0/13|"
                        "形状:8 0/4|"
                        "開始色:14 ffffff|"
                        "終了色:14 -"},
    {u"単色化", "強さ:1 100 0..100 /0.1|"
                "色:7 ffffff|"
                "輝度を保持する:2 on"},
    {u"特定色域変換", "色相範囲:1 16 0..256 /1|"
                      "彩度範囲:1 96 0..256 /1|"
                      "境界補正:1 1 0..8 /1|"
                      "変換前の色:14 -|"
                      "変換後の色:14 ffffff|"
                      "色彩補正:2 off"},
    {u"拡張色設定", "R:1 255 0..255 /1|"
                    "G:1 255 0..255 /1|"
                    "B:1 255 0..255 /1|"
                    "Group:20 [R,G,B]"},
    {u"クリッピング", "上:1 0 0..4000 /1|"
                      "下:1 0 0..4000 /1|"
                      "左:1 0 0..4000 /1|"
                      "右:1 0 0..4000 /1|"
                      "中心の位置を変更:2 off"},
    {u"斜めクリッピング", "中心X:1 0 -5000..5000 /0.1|"
                          "中心Y:1 0 -5000..5000 /0.1|"
                          "Group:20 [中心X,中心Y]|"
                          "角度:1 0 -3600..3600 /0.01|"
                          "ぼかし:1 1 0..2000 /1|"
                          "幅:1 0 -2000..2000 /1"},
    {u"扇クリッピング", "中心X:1 0 -5000..5000 /0.1|"
                        "中心Y:1 0 -5000..5000 /0.1|"
                        "Group:20 [中心X,中心Y]|"
                        "基準角:1 0 -3600..3600 /0.01|"
                        "範囲角:1 90 -360..360 /0.01|"
                        "ぼかし:1 1 0..2000 /1|"
                        "基準角を中央にする:2 off"},
    {u"マスク", "X:1 0 -5000..5000 /0.1|"
                "Y:1 0 -5000..5000 /0.1|"
                "Group:20 [X,Y]|"
                "回転:1 0 -3600..3600 /0.01|"
                "サイズ:1 100 0..4000 /1|"
                "縦横比:1 0 -100..100 /0.01|"
                "ぼかし:1 0 0..1000 /1|"
                "マスクの種類:15 1|"
                "シーンの長さを合わせる:2 off|"
                "マスクの反転:2 off|"
                "元のサイズに合わせる:2 off"},
    {u"ぼかし", "範囲:1 5 0..1000 /1|"
                "縦横比:1 0 -100..100 /0.01|"
                "光の強さ:1 0 0..60 /0.1|"
                "サイズ固定:2 off"},
    {u"レンズブラー", "範囲:1 5 0..1000 /1|"
                      "光の強さ:1 32 0..60 /0.1|"
                      "形状:8 1/4|"
                      "サイズ固定:2 off"},
    {u"放射ブラー", "範囲:1 20 0..80 /0.01|"
                    "X:1 0 -2000..2000 /0.1|"
                    "Y:1 0 -2000..2000 /0.1|"
                    "サイズ固定:2 off"},
    {u"方向ブラー", "範囲:1 20 0..1000 /1|"
                    "角度:1 50 -3600..3600 /0.01|"
                    "サイズ固定:2 off"},
    {u"境界ぼかし", "範囲:1 5 0..1000 /1|"
                    "縦横比:1 0 -100..100 /0.01|"
                    "透明度の境界をぼかす:2 off"},
    {u"グロー", "強さ:1 40 0..500 /0.01|"
                "拡散:1 50 0..500 /1|"
                "角度:1 25 -3600..3600 /0.01|"
                "しきい値:1 80 0..200 /0.1|"
                "比率:1 100 0..100 /0.1|"
                "ぼかし:1 1 0..50 /1|"
                "形状:8 1/7|"
                "光色:14 -|"
                "光成分のみ:2 off|"
                "サイズ固定:2 off"},
    {u"発光", "強さ:1 100 0..500 /0.1|"
              "拡散:1 250 10..1000 /1|"
              "しきい値:1 80 0..200 /0.1|"
              "拡散速度:1 0 0..60 /1|"
              "光色:14 -|"
              "サイズ固定:2 off"},
    {u"閃光", "強さ:1 100 0..100 /0.1|"
              "X:1 0 -2000..2000 /0.1|"
              "Y:1 0 -2000..2000 /0.1|"
              "合成モード:8 0/3|"
              "光色:14 -|"
              "サイズ固定:2 off"},
    {u"拡散光", "強さ:1 50 0..100 /0.1|"
                "拡散:1 12 0..500 /1|"
                "サイズ固定:2 off"},
    {u"ライト", "強さ:1 100 0..300 /0.1|"
                "拡散:1 25 0..500 /1|"
                "比率:1 0 -100..100 /0.1|"
                "逆光:2 off|"
                "色:7 ffffff"},
    {u"色ずれ", "ずれ幅:1 5 0..2000 /0.1|"
                "角度:1 90 -3600..3600 /0.01|"
                "強さ:1 100 0..100 /1|"
                "色ずれの種類:8 0/6"},
    {u"縁取り", "サイズ:1 5 0..500 /1|"
                "ぼかし:1 5 0..100 /1|"
                "縁色:7 ffffff|"
                "パターン画像:6"},
    {u"枠線", "X:1 0 -1000..1000 /1|"
              "Y:1 0 -1000..1000 /1|"
              "サイズ:1 10 0..1000 /1|"
              "丸み:1 0 0..1000 /1|"
              "枠色:7 ffffff|"
              "パターン画像:6"},
    {u"ドロップシャドウ", "X:1 -40 -1000..1000 /1|"
                          "Y:1 24 -1000..1000 /1|"
                          "濃さ:1 40 0..100 /0.1|"
                          "拡散:1 10 0..500 /1|"
                          "影色:7 000000|"
                          "影を別オブジェクトで描画:2 off"},
    {u"凸エッジ", "幅:1 4 0..100 /1|"
                  "高さ:1 1 0..3 /0.01|"
                  "角度:1 45 -3600..3600 /0.01"},
    {u"クロマキー", "色相範囲:1 16 0..256 /1|"
                    "彩度範囲:1 96 0..256 /1|"
                    "境界補正:1 1 0..8 /1|"
                    "基準色:14 -|"
                    "色彩補正:2 off|"
                    "透過補正:2 off"},
    {u"ルミナンスキー", "基準輝度:1 2048 -4096..8192 /1|"
                        "輝度範囲:1 512 0..4096 /1|"
                        "モード:8 0/6"},
    {u"カラーキー", "輝度範囲:1 400 0..4096 /1|"
                    "色差範囲:1 400 0..4096 /1|"
                    "境界補正:1 1 0..80 /1|"
                    "基準色:14 -"},
    {u"エッジ抽出", "強さ:1 100 0..1000 /0.1|"
                    "しきい値:1 0 -100..100 /0.01|"
                    "色:7 ffffff|"
                    "輝度エッジを抽出:2 on|"
                    "透明度エッジを抽出:2 off"},
    {u"波紋", "中心X:1 0 -5000..5000 /0.1|"
              "中心Y:1 0 -5000..5000 /0.1|"
              "Group:20 [中心X,中心Y]|"
              "幅:1 30 1..400 /0.1|"
              "高さ:1 15 -400..400 /0.1|"
              "速度:1 150 -2000..2000 /0.1|"
              "波紋数:0 0 0..100|"
              "波紋間隔:0 0 0..100|"
              "増幅減衰回数:0 0 -100..100"},
    {u"ラスター", "横幅:1 100 0..2000 /1|"
                  "高さ:1 100 0..2000 /1|"
                  "周期:1 1 -40..40 /0.01|"
                  "縦ラスター:2 off|"
                  "ランダム振幅:2 off"},
    {u"極座標変換", "中心幅:1 0 0..2000 /1|"
                    "拡大率:1 100 100..800 /0.01|"
                    "回転:1 0 -3600..3600 /0.01|"
                    "渦巻:1 0 -8..8 /0.001"},
    {u"ディスプレイスメントマップ", "X:1 0 -5000..5000 /0.1|"
                                    "Y:1 0 -5000..5000 /0.1|"
                                    "Group:20 [X,Y]|"
                                    "回転:1 0 -3600..3600 /0.01|"
                                    "サイズ:1 200 0..4000 /1|"
                                    "縦横比:1 0 -100..100 /0.001|"
                                    "ぼかし:1 5 0..1000 /1|"
                                    "変形X:1 0 -5000..5000 /0.01|"
                                    "変形Y:1 0 -5000..5000 /0.01|"
                                    "拡大変形:1 0 -5000..5000 /0.01~|"
                                    "拡大縦横:1 0 -100..100 /0.001~|"
                                    "回転変形:1 0 -5000..5000 /0.01~|"
                                    "変形方法:8 0/3|"
                                    "マップの種類:15 1|"
                                    "シーンの長さを合わせる:2 off|"
                                    "元のサイズに合わせる:2 off"},
    {u"リサイズ", "拡大率:1 100 0..10000 /0.001|"
                  "X:1 100 0..10000 /0.001|"
                  "Y:1 100 0..10000 /0.001|"
                  "補間なし:2 off|"
                  "ピクセル数でサイズ指定:2 off"},
    {u"シャープ", "強さ:1 50 0..800 /0.1|"
                  "範囲:1 5 0..100 /1"},
    {u"ノイズ除去", "強さ:1 100 0..100 /0.1|"
                    "範囲:1 2 1..8 /1|"
                    "しきい値:1 20 0..200 /1"},
    {u"インターレース解除", "解除方法:8 0/3"},
    {u"ノイズ", "強さ:1 100 0..200 /0.1|"
                "速度X:1 0 -800..800 /0.1|"
                "速度Y:1 0 -800..800 /0.1|"
                "変化速度:1 0 0..800 /0.1|"
                "周期X:1 1 0..100 /0.01|"
                "周期Y:1 1 0..100 /0.01|"
                "しきい値:1 0 0..100 /0.1|"
                "シード:0 0 0..100|"
                "合成モード:8 0/2|"
                "ノイズの種類:8 0/6"},
    {u"モザイク", "サイズ:1 12 1..2000 /1"},
    {u"オフスクリーン描画", ""},
    {u"画像ループ", "横回数:1 1 1..100 /1|"
                    "縦回数:1 1 1..100 /1|"
                    "オフセットX:1 0 -10000..10000 /0.001|"
                    "オフセットY:1 0 -10000..10000 /0.001|"
                    "個別オブジェクト:2 off"},
    {u"オブジェクト分割", "横分割数:1 10 1..100 /1|"
                          "縦分割数:1 10 1..100 /1"},
    {u"フェード", "イン:1 0.5 0..10 /0.01|"
                  "アウト:1 0.5 0..10 /0.01"},
    {u"ワイプ", "イン:1 0.5 0..10 /0.01|"
                "アウト:1 0.5 0..10 /0.01|"
                "ぼかし:1 2 0..100 /1|"
                "ワイプの種類:8 0/2|"
                "縦横比固定:2 on|"
                "反転(イン):2 off|"
                "反転(アウト):2 off"},
    // The 13 transitions, then the two wipes.
    {u"シーンチェンジ", "種類:8 0/15|"
                        "角度:1 0 0..360 /1~|"
                        "分割数:1 5 2..1000 /1~|"
                        "ぼかし:1 2 0..100 /1~|"
                        "縦方向:2 off~|"
                        "反転:2 off~|"
                        "縦横比固定:2 on~"},
    {u"振動", "X:1 10 -500..500 /1|"
              "Y:1 10 -500..500 /1|"
              "Z:1 0 -500..500 /1|"
              "周期:1 1 1..100 /1|"
              "ランダムに強さを変える:2 on|"
              "複雑に振動:2 off"},
    {u"スクリプト制御", "スクリプト:4"},
    {u"並行光源(カメラ制御)", "緯度:1 0 -3600..3600 /0.01|"
                              "経度:1 0 -3600..3600 /0.01|"
                              "傾き:1 0 -3600..3600 /0.01|"
                              "明るさ:1 50 0..200 /0.01|"
                              "色:7 ffffff|"
                              "影を付ける:2 on|"
                              "影の範囲:0 20000 1000..100000"},
    {u"環境光(カメラ制御)", "明るさ:1 50 0..200 /0.01|"
                            "色:7 ffffff"},
    {u"ライトブルーム(カメラ制御)", "強さ:1 100 0..500 /0.1|"
                                    "拡散:1 400 0..2000 /1"},
    {u"材質設定(カメラ制御)", "光沢度:1 70 0..100 /1"},
    {u"カメラ制御オプション", "オブジェクトの向き:8 0/2|"
                              "裏面を表示しない:2 off"},
    {u"座標", "X:1 0 -100000..100000 /0.01|"
              "Y:1 0 -100000..100000 /0.01|"
              "Z:1 0 -100000..100000 /0.01|"
              "Group:20 [X,Y,Z]"},
    {u"拡大率", "拡大率:1 100 0..10000 /0.001|"
                "X:1 100 0..10000 /0.001|"
                "Y:1 100 0..10000 /0.001|"
                "Z:1 100 0..10000 /0.001"},
    {u"透明度", "透明度:1 0 0..100 /0.01"},
    {u"回転", "X:1 0 -3600..3600 /0.01|"
              "Y:1 0 -3600..3600 /0.01|"
              "Z:1 0 -3600..3600 /0.01"},
    {u"領域拡張", "上:1 0 0..4000 /1|"
                  "下:1 0 0..4000 /1|"
                  "左:1 0 0..4000 /1|"
                  "右:1 0 0..4000 /1|"
                  "塗りつぶし:2 off"},
    {u"反転", "上下反転:2 off|"
              "左右反転:2 off|"
              "輝度反転:2 off|"
              "色相反転:2 off|"
              "透明度反転:2 off"},
    {u"音量フェード", "イン:1 0.5 0..10 /0.01|"
                      "アウト:1 0.5 0..10 /0.01"},
    {u"モノラル化", "比率:1 0 -100..100 /0.01"},
    {u"音量調整", "音量:1 100 0..1000 /0.01|"
                  "左右:1 0 -100..100 /0.01"},
};

// Rows are found by name, so the order of the item table is free. The size check first makes sure
// that an effect added to the head table is not forgotten here.
TEST_F(BuiltinEffectsTest, EveryEffectHasTheItemsOfItsTable) {
    ASSERT_EQ(std::size(kItemTables), std::size(kBuiltins));
    for (const auto& [name, items] : kItemTables) {
        SCOPED_TRACE(System::toUtf8String(name));
        // Reads the registered prototype directly, without loading defaults, so the text shows
        // what the effect's constructor and registration left in it.
        EXPECT_EQ(describeItems(*service->findEffect(name).prototype()), items);
    }
}

// Returns a reference into the effect, so a change made through it is a change of the effect. When
// several items share a name, the first in list order is taken.
EffectItem& itemNamed(EffectBase& effect, std::u16string_view name) {
    for (EffectItem* item : effect.items()) {
        if (item->name() == name) {
            return *item;
        }
    }
    // A misspelt name in a test case ends that test with this error instead of letting it pass
    // without checking anything.
    throw std::invalid_argument("no such item");
}

// The kinds that can be hidden do not share a visible field in their base, so each is tried in
// turn.
bool isShown(const EffectItem& item) {
    if (const auto* number = dynamic_cast<const EffectItemNumber*>(&item)) {
        return number->visible;
    }
    if (const auto* integer = dynamic_cast<const EffectItemInteger*>(&item)) {
        return integer->visible;
    }
    // A cast to a reference throws when the item is not a check, so asking about a kind that
    // cannot be hidden fails loudly.
    return dynamic_cast<const EffectItemCheck&>(item).visible;
}

// Each case pairs a check with the one row it controls, and together the three cover a number, a
// check and an integer as the dependent row. Both states are tested: first as created, then with
// the check flipped.
TEST_F(BuiltinEffectsTest, RowsThatDependOnACheckFollowItAfterLoading) {
    struct Case {
        const char16_t* effect;
        const char16_t* check;
        const char16_t* dependent;
    };
    const Case cases[] = {
        {u"画像ファイル", u"連番ファイル", u"表示番号"},
        {u"テキスト", u"文字毎に個別オブジェクト", u"移動座標上に表示"},
        {u"並行光源(カメラ制御)", u"影を付ける", u"影の範囲"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.effect));
        auto effect = service->createEffect(c.effect);
        EffectItem& check = itemNamed(*effect, c.check);
        EffectItem& dependent = itemNamed(*effect, c.dependent);
        // Taken from the effect instead of assumed, since the cases differ: the first two checks
        // start off and the shadow check starts on.
        const bool initially = dynamic_cast<EffectItemCheck&>(check).value;
        // A new effect must already agree with its check, before any update has been asked for.
        EXPECT_EQ(isShown(dependent), initially);
        // Goes through the text form, the way a loaded value arrives, and flips whatever the check
        // held.
        check.fromString(initially ? "0" : "1");
        // Setting the check does not touch the other rows; this call is what brings them into
        // line.
        effect->updateItemState();
        EXPECT_EQ(isShown(dependent), !initially);
    }
}

// Changes an item away from its value; false when the item has nothing to change.
bool changeItem(EffectItem& item, const EffectService& service) {
    // Decides by type code, because several codes share one class: the casts below name the common
    // class, and a code sent to the wrong branch throws bad_cast. The true or false returned here
    // tells the round trip whether a difference from a fresh effect can be expected.
    switch (item.typeCode()) {
    case kItemNumber:
    case kItemPlayPosition: {
        auto& number = dynamic_cast<EffectItemNumber&>(item);
        // Goes to the maximum unless the default already sits there, and then to the minimum. A
        // scale of 100 in 0..10000 becomes 10000, while a strength of 100 in 0..100 becomes 0.
        const int32_t first = number.defaultValue < number.maximum ? number.maximum : number.minimum;
        // Such a movement prescribes how many values it has, so the count and the movement are
        // kept and only the values are overwritten.
        if (number.movement->fixesValueCount()) {
            std::fill(number.values.begin(), number.values.end(), first);
            return true;
        }
        number.movement = &service.findMovement(u"直線移動");
        // Two values for a movement from one to the other. When the default was already the
        // maximum both are the minimum, and the item still differs through its values and its
        // movement.
        number.values = {first, number.minimum};
        // Sets a flag as well, so that the flags have to survive the file along with the values
        // and the movement.
        number.flags = kFlagAcceleration;
        return true;
    }
    case kItemInteger:
    case kItemScene:
    case kItemLayerRange:
    case kItemHiddenInteger: {
        auto& integer = dynamic_cast<EffectItemInteger&>(item);
        // A range of a single value leaves nothing to change to, as with the track item, whose
        // range is 0..0 until a file is chosen.
        if (integer.minimum == integer.maximum) {
            return false;
        }
        // An integer has no stored default to compare with, so the step is taken from its present
        // value.
        integer.value = integer.value < integer.maximum ? integer.maximum : integer.minimum;
        return true;
    }
    case kItemCheck:
    case kItemCheckButton:
    case kItemCheckInteger:
        // The exclusive or with true inverts the check, whichever state it starts in.
        dynamic_cast<EffectItemCheck&>(item).value ^= true;
        return true;
    case kItemText:
        // A backslash and a line break are what a format of one line per value has to escape. If
        // the escaping were lost, the text would come back changed or cut at the break.
        dynamic_cast<EffectItemText&>(item).text = u"C:\\dir\nline";
        return true;
    case kItemFile:
    case kItemFigureSelect:
    case kItemMaskSelect:
        // Figure and mask items take a path as well as a built-in shape, so they share the file
        // item's call, and the path is what has to survive.
        item.setFilePath(u"/data/picture.png");
        return true;
    case kItemColor:
    case kItemOptionalColor: {
        auto& color = dynamic_cast<EffectItemColor&>(item);
        color.red = 1;
        color.green = 2;
        color.blue = 3;
        // Needed for the optional colours, which start unset. The three channels all differ, so
        // swapped channels would be noticed on the way back.
        color.unset = false;
        return true;
    }
    case kItemSelect:
    case kItemSelectButton:
    case kItemFontSelect: {
        auto& select = dynamic_cast<EffectItemSelect&>(item);
        // Takes the key of the last entry, not its position. The list must not be empty, since
        // stepping back from the end of an empty one is undefined; the lists in the item table
        // hold at least two entries, and none of them starts on the last.
        select.value = std::prev(select.choices().entries().end())->first;
        return true;
    }
    case kItemYUV: {
        auto& yuv = dynamic_cast<EffectItemYUV&>(item);
        yuv.matrix = 2;
        yuv.range = 1;
        return true;
    }
    case kItemNumberGroup:
        // The members of a group are items of their own and are changed by their own turn in the
        // loop; here only the grouping itself is inverted.
        dynamic_cast<EffectItemNumberGroup&>(item).grouped ^= true;
        return true;
    default:
        // Kinds without a case keep their state, and the caller then skips the comparison with a
        // fresh effect.
        return false;
    }
}

// Every effect is changed, written to a section, read into a new instance and compared item by
// item. A second untouched instance guards the test itself: if an item came back equal but had
// never been changed, the comparison would prove nothing.
TEST_F(BuiltinEffectsTest, EverySectionRoundTripsWithChangedValues) {
    for (const Row& row : kBuiltins) {
        SCOPED_TRACE(System::toUtf8String(row.name));
        auto effect = service->createEffect(row.name);
        auto fresh = service->createEffect(row.name);
        // Two of the effect's own flags are set and the third is left alone, so a load that mixes
        // them up or sets all of them is caught.
        effect->disabled = true;
        effect->locked = true;
        std::vector<bool> changed;
        for (EffectItem* item : effect->items()) {
            // One entry per item in list order, so the index used in the comparison below matches.
            changed.push_back(changeItem(*item, *service));
        }
        // The same file name serves every effect, and each save replaces the section of the one
        // before.
        System::IniFile::Save out(folder.wide("section.ini"));
        // The writer gets the whole name "Effect.0", while the reader asks for "Effect" and number
        // 0; both mean the same section.
        out.writeSection("Effect.0");
        effect->saveIniSectionParameter(out);
        // The file has to be committed before it is loaded again below, or the load would not see
        // the new section.
        out.commit();
        System::IniFile file;
        file.loadFile(folder.wide("section.ini"));
        // The name is what lets a reader know which effect to create before it loads the rest of
        // the section.
        EXPECT_EQ(file.findSection("Effect", 0).findValue("effect.name").toString(), row.name);

        auto back = service->createEffect(row.name);
        back->loadIniSectionParameter(file.findSection("Effect", 0));
        EXPECT_TRUE(back->disabled);
        EXPECT_TRUE(back->locked);
        EXPECT_FALSE(back->folded);
        // Fatal, because the loop indexes both lists with the count of one.
        ASSERT_EQ(back->items().size(), effect->items().size());
        for (size_t i = 0; i < effect->items().size(); ++i) {
            const EffectItem& written = *effect->items()[i];
            SCOPED_TRACE(System::toUtf8String(written.name()));
            // On failure both text forms are printed, the written one first.
            EXPECT_TRUE(back->items()[i]->equals(written))
                << written.toString() << " / " << back->items()[i]->toString();
            if (changed[i] && written.typeCode() != kItemButton) {
                // Shows that the value that came back is not simply the default, so an item left
                // out of the file cannot pass unnoticed.
                EXPECT_FALSE(fresh->items()[i]->equals(written));
            }
        }
    }
}

} // namespace
