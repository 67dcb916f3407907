#include "objects/BuiltinEffects.h"

#include "effect/ChoiceItems.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "effect/OptionLists.h"
#include "effect/RegistryFixture.h"
#include "effect/ScriptEdit.h"
#include "filters/BlurFilters.h"
#include "objects/SceneChange.h"
#include "objects/TimeControl.h"

#include <algorithm>

namespace {

using namespace Effect;

struct Row {
    const char16_t* name;
    uint16_t type;
    uint8_t usage;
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

class BuiltinEffectsTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        host().fontNames = [] { return std::vector<std::u16string>{u"Serif", u"Sans"}; };
        host().figureNames = [] { return std::vector<std::u16string>{u"背景", u"円", u"四角形", u"三角形"}; };
        host().transitionNames = [] { return std::vector<std::u16string>{u"ワイプ(時計)", u"ワイプ(四角)"}; };
        EffectItemYUV::setMatrixNames({u"BT.601", u"BT.709"});
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
        OptionList::resetTransitions();
        service = std::make_unique<EffectService>(registerBuiltinEffects);
    }
    void TearDown() override {
        service.reset();
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
        OptionList::resetTransitions();
        RegistryFixture::TearDown();
    }

    std::unique_ptr<EffectService> service;
};

TEST_F(BuiltinEffectsTest, RegistersEveryEffectInMenuOrderWithItsHead) {
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(std::size(kBuiltins), 81u);
    int order = 9;
    for (const Row& row : kBuiltins) {
        SCOPED_TRACE(System::toUtf8String(row.name));
        const EffectDefine& define = service->findEffect(row.name);
        EXPECT_EQ(define.order, order++);
        EXPECT_EQ(define.prototype()->typeWord(), row.type);
        EXPECT_EQ(define.getUsage(), row.usage);
        EXPECT_EQ(std::u16string(define.prototype()->category()), row.category);
        EXPECT_EQ(define.label, row.category);
        EXPECT_EQ(define.hide, 0);
    }
    EXPECT_EQ(service->getEffectMenuList(0, 0, 0).size(), 81u);
    // The next registration after them takes 90.
    service->registerEffect<ScriptEdit>(); // a duplicate, which still takes its number
    service->registerEffect("Fake",
                            [] { return std::make_shared<TestSupport::FakeEffect>(u"後", 0x103, 1, u""); });
    EXPECT_EQ(service->findEffect(u"後").order, 91);
}

TEST_F(BuiltinEffectsTest, ObjectMenuListsInputsControlsAndTheParticleOutput) {
    std::vector<int32_t> orders;
    for (const EffectMenuDefine* define : service->getEffectMenuList(200, 0, 0)) {
        orders.push_back(define->order);
    }
    const std::vector<int32_t> expected = {9,  10, 11, 12, 13, 14, 15, 16, 17,
                                           18, 23, 24, 25, 26, 27, 28, 29, 73};
    EXPECT_EQ(orders, expected);
    for (const EffectMenuDefine* define : service->getEffectMenuList(0, 0, 1)) {
        EXPECT_NE(std::u16string(define->getKey()), u"カメラ制御");
        EXPECT_NE(std::u16string(define->getKey()), u"時間制御(オブジェクト)");
        EXPECT_NE(std::u16string(define->getKey()), u"シーンチェンジ");
    }
}

TEST_F(BuiltinEffectsTest, DefaultEffectsAndOutputChoice) {
    EXPECT_EQ(&service->getDefaultEffect<BokashiFilter>(u"ぼかし"),
              service->findEffect(u"ぼかし").prototype().get());
    EXPECT_EQ(&service->getDefaultEffect<BlurFilter>(u"放射ブラー"),
              service->findEffect(u"放射ブラー").prototype().get());
    EXPECT_THROW(service->getDefaultEffect<BlurFilter>(u"ぼかし"), std::runtime_error);
    EXPECT_EQ(std::u16string(service->getOutputEffect(service->findEffect(u"フレームバッファ")).getKey()),
              u"基本出力");
    EXPECT_EQ(std::u16string(service->getOutputEffect(service->findEffect(u"シーン")).getKey()), u"映像再生");
    EXPECT_EQ(std::u16string(service->getOutputEffect(service->findEffect(u"図形")).getKey()), u"標準描画");
}

TEST_F(BuiltinEffectsTest, ProcessingIsNotImplementedYet) {
    auto blur = service->createEffect(u"ぼかし");
    try {
        blur->getLayerRange();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("not implement."), std::string::npos);
    }
    auto group = service->createEffect(u"グループ制御");
    EXPECT_EQ(group->getLayerRange().name(), u"対象レイヤー数");
}

TEST_F(BuiltinEffectsTest, TimeControlStartsMappingTimeToItself) {
    auto created = service->createEffect(u"時間制御(オブジェクト)");
    created->setItemData(service->findEffect(u"時間制御(オブジェクト)").loadDefault());
    const auto& position = static_cast<TimeControl&>(*created).position;
    EXPECT_EQ(position.movement, &service->findMovement(u"直線移動(時間制御)"));
    EXPECT_EQ(position.toString(), "0.000,100.000,直線移動(時間制御),0");
    const auto* movie = service->findEffect(u"動画ファイル").prototype().get();
    EXPECT_EQ(movie->items()[0]->toString(), "0.000,0.000,再生範囲,0");
    EXPECT_EQ(movie->items()[0]->typeCode(), kItemPlayPosition);
}

TEST_F(BuiltinEffectsTest, SceneChangeShowsTheItemsOfItsTransition) {
    auto effect = service->createEffect(u"シーンチェンジ");
    auto& sceneChange = static_cast<SceneChange&>(*effect);
    EXPECT_FALSE(sceneChange.reverse.visible);
    sceneChange.kind.fromString("スライス");
    sceneChange.updateItemState();
    EXPECT_TRUE(sceneChange.reverse.visible);
    EXPECT_TRUE(sceneChange.division.visible);
    EXPECT_TRUE(sceneChange.vertical.visible);
    EXPECT_FALSE(sceneChange.angle.visible);
    EXPECT_FALSE(sceneChange.keepAspect.visible);
}

// Changes an item away from its value; false when the item has nothing to change.
bool changeItem(EffectItem& item, const EffectService& service) {
    switch (item.typeCode()) {
    case kItemNumber:
    case kItemPlayPosition: {
        auto& number = dynamic_cast<EffectItemNumber&>(item);
        const int32_t first = number.defaultValue < number.maximum ? number.maximum : number.minimum;
        if (number.movement->fixesValueCount()) {
            std::fill(number.values.begin(), number.values.end(), first);
            return true;
        }
        number.movement = &service.findMovement(u"直線移動");
        number.values = {first, number.minimum};
        number.flags = kFlagAcceleration;
        return true;
    }
    case kItemInteger:
    case kItemScene:
    case kItemLayerRange:
    case kItemHiddenInteger: {
        auto& integer = dynamic_cast<EffectItemInteger&>(item);
        if (integer.minimum == integer.maximum) {
            return false;
        }
        integer.value = integer.value < integer.maximum ? integer.maximum : integer.minimum;
        return true;
    }
    case kItemCheck:
    case kItemCheckButton:
    case kItemCheckInteger:
        dynamic_cast<EffectItemCheck&>(item).value ^= true;
        return true;
    case kItemText:
        dynamic_cast<EffectItemText&>(item).text = u"C:\\dir\nline";
        return true;
    case kItemFile:
    case kItemFigureSelect:
    case kItemMaskSelect:
        item.setFilePath(u"/data/picture.png");
        return true;
    case kItemColor:
    case kItemOptionalColor: {
        auto& color = dynamic_cast<EffectItemColor&>(item);
        color.red = 1;
        color.green = 2;
        color.blue = 3;
        color.unset = false;
        return true;
    }
    case kItemSelect:
    case kItemSelectButton:
    case kItemFontSelect: {
        auto& select = dynamic_cast<EffectItemSelect&>(item);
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
        dynamic_cast<EffectItemNumberGroup&>(item).grouped = true;
        return true;
    default:
        return false;
    }
}

TEST_F(BuiltinEffectsTest, EverySectionRoundTripsWithChangedValues) {
    for (const Row& row : kBuiltins) {
        SCOPED_TRACE(System::toUtf8String(row.name));
        auto effect = service->createEffect(row.name);
        auto fresh = service->createEffect(row.name);
        effect->disabled = true;
        effect->locked = true;
        std::vector<bool> changed;
        for (EffectItem* item : effect->items()) {
            changed.push_back(changeItem(*item, *service));
        }
        System::IniFile::Save out(folder.wide("section.ini"));
        out.writeSection("Effect.0");
        effect->saveIniSectionParameter(out);
        out.commit();
        System::IniFile file;
        file.loadFile(folder.wide("section.ini"));
        EXPECT_EQ(file.findSection("Effect", 0).findValue("effect.name").toString(), row.name);

        auto back = service->createEffect(row.name);
        back->loadIniSectionParameter(file.findSection("Effect", 0));
        EXPECT_TRUE(back->disabled);
        EXPECT_TRUE(back->locked);
        EXPECT_FALSE(back->folded);
        ASSERT_EQ(back->items().size(), effect->items().size());
        for (size_t i = 0; i < effect->items().size(); ++i) {
            const EffectItem& written = *effect->items()[i];
            SCOPED_TRACE(System::toUtf8String(written.name()));
            EXPECT_TRUE(back->items()[i]->equals(written))
                << written.toString() << " / " << back->items()[i]->toString();
            if (changed[i] && written.typeCode() != kItemButton) {
                EXPECT_FALSE(fresh->items()[i]->equals(written));
            }
        }
    }
}

} // namespace
