/*
 * Hands out the choice lists and default tables of the built-in effects, and picks inline scripts
 * and numbered file names apart. A fixed list is built in a function-local static on its first
 * call, and callers share that one immutable object. The wipe list can be dropped and read again;
 * the scene change list, which appends the wipes to its own thirteen transitions, follows it by
 * comparing pointers. The slots behind these two have no lock, so calls that may rebuild or reset
 * them must not overlap.
 */
#include "effect/OptionLists.h"

#include "effect/FrameworkHost.h"

#include <algorithm>

namespace Effect::OptionList {

namespace {

using SharedList = EffectItemSelect::SharedList;

List make(std::initializer_list<SharedList::Entry> entries) {
    return std::make_shared<const SharedList>(entries);
}

} // namespace

// The static is built once, on the first call, even when threads race for it; later calls return a
// reference to the same pointer. Each pair is the value, then its name.
const List& blendModes() {
    static const List list = make({{0, u"通常"},
                                   {1, u"加算"},
                                   {2, u"減算"},
                                   {3, u"乗算"},
                                   {4, u"スクリーン"},
                                   {5, u"オーバーレイ"},
                                   {6, u"比較(明)"},
                                   {7, u"比較(暗)"},
                                   {8, u"輝度"},
                                   {9, u"色差"},
                                   {10, u"陰影"},
                                   {11, u"明暗"},
                                   {12, u"差分"}});
    return list;
}

const List& textDecorations() {
    static const List list = make({{0, u"標準文字"},
                                   {1, u"影付き文字"},
                                   {2, u"影付き文字(薄)"},
                                   {3, u"縁取り文字"},
                                   {4, u"縁取り文字(細)"},
                                   {5, u"縁取り文字(太)"},
                                   {6, u"縁取り文字(角)"}});
    return list;
}

const List& textAlignments() {
    static const List list = make({{0, u"左寄せ[上]"},
                                   {1, u"中央揃え[上]"},
                                   {2, u"右寄せ[上]"},
                                   {3, u"左寄せ[中]"},
                                   {4, u"中央揃え[中]"},
                                   {5, u"右寄せ[中]"},
                                   {6, u"左寄せ[下]"},
                                   {7, u"中央揃え[下]"},
                                   {8, u"右寄せ[下]"},
                                   {9, u"縦書 上寄[右]"},
                                   {10, u"縦書 中央[右]"},
                                   {11, u"縦書 下寄[右]"},
                                   {12, u"縦書 上寄[中]"},
                                   {13, u"縦書 中央[中]"},
                                   {14, u"縦書 下寄[中]"},
                                   {15, u"縦書 上寄[左]"},
                                   {16, u"縦書 中央[左]"},
                                   {17, u"縦書 下寄[左]"}});
    return list;
}

const List& flashModes() {
    static const List list = make({{0, u"前方に合成"}, {1, u"後方に合成"}, {2, u"光成分のみ"}});
    return list;
}

const List& glowShapes() {
    static const List list = make({{0, u"通常"},
                                   {1, u"クロス(4本)"},
                                   {2, u"クロス(6本)"},
                                   {3, u"クロス(8本)"},
                                   {4, u"クロス(10本)"},
                                   {5, u"クロス(12本)"},
                                   {6, u"ライン"}});
    return list;
}

const List& luminanceKeyModes() {
    static const List list = make({{0, u"暗い部分を透過"},
                                   {1, u"明るい部分を透過"},
                                   {2, u"明暗部分を透過"},
                                   {3, u"明暗部分を透過(補間無し)"},
                                   {4, u"基準部分を透過"},
                                   {5, u"基準部分を透過(補間無し)"}});
    return list;
}

const List& displacementModes() {
    static const List list = make({{0, u"移動変形"}, {1, u"拡大変形"}, {2, u"回転変形"}});
    return list;
}

const List& noiseBlendModes() {
    static const List list = make({{0, u"アルファ値と乗算"}, {1, u"明るさと乗算"}});
    return list;
}

const List& noiseKinds() {
    static const List list =
        make({{0, u"Type1"}, {1, u"Type2"}, {2, u"Type3"}, {3, u"Type4"}, {4, u"Type5"}, {5, u"Type6"}});
    return list;
}

const List& colorShiftKinds() {
    static const List list =
        make({{0, u"赤緑A"}, {1, u"赤青A"}, {2, u"緑青A"}, {3, u"赤緑B"}, {4, u"赤青B"}, {5, u"緑青B"}});
    return list;
}

const List& gradationShapes() {
    static const List list = make({{0, u"線形"}, {1, u"円形"}, {2, u"矩形"}, {3, u"凸形"}});
    return list;
}

const List& deinterlaceModes() {
    static const List list = make({{0, u"奇数"}, {1, u"偶数"}, {2, u"二重化"}});
    return list;
}

// The values jump from 0 to 3, so a value of this list can't serve as a position in it: 3 is the
// second entry.
const List& objectOrientations() {
    static const List list = make({{0, u"標準"}, {3, u"カメラの方を向く"}});
    return list;
}

namespace {

List& transitionList() {
    static List list;
    return list;
}

} // namespace

// The returned reference is to the slot itself: after a reset it reads null until the next call,
// so copy the pointer to keep a list.
const List& transitions() {
    if (transitionList()) {
        return transitionList();
    }
    transitionList() = SharedList::numbered(resourceNames(&ResourceLists::transitionNames));
    return transitionList();
}

// Gives up the slot's share alone. Copies held elsewhere stay valid, and the new read waits for
// the next transitions().
void resetTransitions() {
    transitionList().reset();
}

// An entry put in or moved changes the value of those after it and, through the count, of the
// wipes. スライス, at 3, has the mask 1 | 4 | 32 = 37.
const std::array<SceneChangeEntry, 13> kSceneChanges = {{
    {u"クロスフェード", 0},
    {u"暗転", 0},
    {u"ホワイトアウト", 0},
    {u"スライス", kSceneChangeReverse | kSceneChangeDivision | kSceneChangeVertical},
    {u"ランダムライン", kSceneChangeDivision | kSceneChangeVertical},
    {u"スライド", kSceneChangeReverse | kSceneChangeAngle},
    {u"押し出し", kSceneChangeReverse | kSceneChangeVertical},
    {u"スワップ", kSceneChangeReverse | kSceneChangeVertical},
    {u"縮小回転", kSceneChangeReverse},
    {u"回転", kSceneChangeReverse | kSceneChangeVertical},
    {u"キューブ回転", kSceneChangeReverse | kSceneChangeVertical},
    {u"放射ブラー", 0},
    {u"ぼかし", 0},
}};

// Values from 13 on are wipes, which have no row here; they and negative values get 1 | 16 = 17
// before the table can be indexed.
int32_t sceneChangeItemMask(int32_t kind) {
    if (kind < 0 || kind >= static_cast<int32_t>(kSceneChanges.size())) {
        return kSceneChangeReverse | kSceneChangeKeepAspect;
    }
    return kSceneChanges[kind].itemMask;
}

const List& sceneChangeKinds() {
    // The wipes follow the transitions, each valued 13 + its position; made again with the wipe list.
    static List list;
    static List madeFrom;
    const List& wipes = transitions();
    // Pointers are compared, not contents. This works because madeFrom keeps the old wipe list
    // alive, so a new one can't come to lie at the same address.
    if (list && madeFrom == wipes) {
        return list;
    }
    // A fresh list is filled and swapped in at the end, which leaves lists handed out earlier
    // unchanged.
    auto made = std::make_shared<SharedList>();
    for (size_t i = 0; i < kSceneChanges.size(); ++i) {
        made->add(static_cast<int32_t>(i), kSceneChanges[i].name);
    }
    const auto first = static_cast<int32_t>(kSceneChanges.size());
    for (const auto& [value, name] : wipes->entries()) {
        made->add(first + value, name);
    }
    madeFrom = wipes;
    list = std::move(made);
    return list;
}

const std::array<WaveformPreset, 5> kWaveformPresets = {{
    {u"Type1", 0, 0, 0, 0, false, false},
    {u"Type2", 200, 100, 50, 50, false, false},
    {u"Type3", 32, 40, 25, 25, true, false},
    {u"Type4", 0, 0, 0, 0, true, false},
    {u"Type5", 40, 40, 80, 0, true, true},
}};

// The literal's own terminator supplies the second closing NUL. A string copied up to its first
// NUL would keep the description alone.
const char16_t kSvgFileFilter[] = u"SvgFile (*.svg)\0*.svg\0";
const char16_t kObjFileFilter[] = u"ObjFile (*.obj)\0*.obj\0";
const char16_t kPngFileFilter[] = u"PngFile (*.png)\0*.png\0";

namespace {

// The characters a "." of the name patterns does not match.
bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// In "a<?b?>c" the opening is at 1 and the close at 4, which gives begin 1, end 6 and the code
// "b". The code is a view into text and lives no longer than it.
std::optional<TextScriptPart> findTextScript(std::u16string_view text, size_t from) {
    constexpr size_t none = std::u16string_view::npos;
    // Each character is read a bounded number of times: a "?>" found stays the answer until a "<?"
    // lies beyond it, and a NUL rules out every "<?" before it.
    size_t close = 0;
    for (size_t open = text.find(u"<?", from); open != none;) {
        // The search starts behind the whole "<?", so the question mark of "<?>" can't count for
        // both ends.
        if (close < open + 2)
            close = text.find(u"?>", open + 2);
        if (close == none)
            return std::nullopt;
        const std::u16string_view code = text.substr(open + 2, close - open - 2);
        const size_t nul = code.find(u'\0');
        if (nul == none)
            return TextScriptPart{open, close + 2, code};
        // Resumes at the NUL. In "<?a", NUL, "<?b?>" the first code holds the NUL at 1, the next
        // opening is found at 4, and the close at 7 still serves it.
        open = text.find(u"<?", open + 2 + nul);
    }
    return std::nullopt;
}

// "img_001.png" gives "img_", "001" and ".png". The parts are views into name, which must outlive
// them.
std::optional<NumberedImageName> splitNumberedImageName(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot + 1 == name.size())
        return std::nullopt;
    // The stem takes at least one character and no line break; the number takes every digit after it.
    size_t digits = dot;
    // Stopping at 1 keeps a character for the stem: "123.png" gives "1" and "23", while "5.png"
    // has no number left and is refused.
    while (digits > 1 && isDigit(name[digits - 1]))
        --digits;
    if (digits == dot || std::any_of(name.begin(), name.begin() + digits, isLineTerminator))
        return std::nullopt;
    return NumberedImageName{name.substr(0, digits), name.substr(digits, dot - digits), name.substr(dot)};
}

// The two explorer rows differ in shown alone, so a search by name has to mind their order. Panes
// that start shown don't overlap; the lower strip right of 0.5 is left to hidden ones.
const std::array<PaneLayout, 12> kDefaultPaneLayouts = {{
    {"Component::ExplorerComponent", 0.0f, 0.0f, 0.2f, 0.7f, 0, 1},
    {"Component::ExplorerComponent", 0.0f, 0.0f, 0.2f, 0.7f, 0, 0}, // instances after the first
    {"Component::SceneListComponent", 0.0f, 0.7f, 0.2f, 1.0f, 0, 1},
    {"Component::ObjectListComponent", 0.8f, 0.0f, 1.0f, 0.3f, 1, 1},
    {"Component::SettingComponent", 0.8f, 0.3f, 1.0f, 0.7f, 1, 1},
    {"Component::EffectColorSettingComponent", 0.8f, 0.7f, 1.0f, 1.0f, 1, 0},
    {"Component::PreviewEditComponent", 0.2f, 0.0f, 0.8f, 0.7f, 2, 1},
    {"Component::EditComponent", 0.2f, 0.7f, 0.5f, 1.0f, 3, 1},
    {"Component::EffectTimeSettingComponent", 0.5f, 0.7f, 0.8f, 1.0f, 3, 0},
    {"Component::EffectTextSettingComponent", 0.5f, 0.7f, 0.8f, 1.0f, 3, 0},
    {"Component::LogComponent", 0.0f, 0.7f, 1.0f, 1.0f, 4, 0},
    {"Plugin::CommonWindowClient", 0.0f, 0.7f, 1.0f, 1.0f, 4, 0},
}};

} // namespace Effect::OptionList
