#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "media/TextDraw.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The text object.
namespace Effect {

// The script host's evaluation of the parts "<?code?>" of a text; the script layer provides it through
// System::Provider. Called on the render threads and, to measure a text, on the UI thread.
class TextScriptHost {
public:
    virtual ~TextScriptHost() = default;
    // Runs UTF-8 code for the object of the context (null when measuring) and returns what it wrote with
    // mes; a failing script throws a standard exception.
    virtual std::u16string evaluate(std::string_view code, const Render::RenderObject* render) = 0;
};

// What the text drawing takes of a "文字装飾" entry.
struct TextDecoration {
    float outline; // width as a fraction of the size
    float shadow;  // strength; 0 for none
    bool roundJoins;
};

// What a "文字揃え" entry sets: the anchor in the block (-0.5 left or top, 0.5 right or bottom), the
// line alignment (0 start, 0.5 centre, 1 end) and the writing direction.
struct TextAlignment {
    float anchorX;
    float anchorY;
    float lineAlignment;
    bool vertical;
};

// Entries of the two lists by value; a value outside a list takes its first entry.
const TextDecoration& textDecoration(int32_t value);
const TextAlignment& textAlignment(int32_t value);

// One pass over the text: every part "<?code?>" is replaced by the result of its code, each distinct part
// evaluated once in the order of the text, and the results are never searched for parts again.
std::u16string expandScriptParts(std::u16string_view text,
                                 const std::function<std::u16string(std::u16string_view code)>& evaluate);
// The code the script host runs for a part: one that begins with "=" writes the value of its expression.
std::string scriptCode(std::u16string_view part);
// The name the timeline shows for a non-empty text.
std::u16string shortTextName(std::u16string_view text);

// Items are edited on the UI thread under the edit lock and read by the render threads. The warning
// state is shared by the render threads and guarded by warningMutex_.
class TextInput : public BuiltinEffect<TextInput> {
public:
    ZELTO_EFFECT_HEAD(u"テキスト", 0x101, 1, u"")

    TextInput() {
        notifyOnEdit({&displaySpeed, &text, &perCharacter, &autoLength});
        updateItemState();
    }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    // "移動座標上に表示" has a row only while one object per character is on.
    void updateItemState() override { onPath.visible = perCharacter.value; }

    // The text with its script parts run, and the drawing options at the context's time (the first
    // values without a context).
    std::u16string expandedText(const Render::RenderObject* render) const;
    Media::TextDrawOptions drawOptions(const Render::RenderObject* render) const;

    EffectItemNumber size{itemList(), u"サイズ", 40, 1, 1000, 0.01};
    EffectItemNumber letterSpacing{itemList(), u"字間", 0, -500, 500, 0.01};
    EffectItemNumber lineSpacing{itemList(), u"行間", 0, -500, 500, 0.01};
    EffectItemNumber displaySpeed{itemList(), u"表示速度", 0, 0, 100, 0.01};
    EffectItemFontSelect font{itemList(), u"フォント", nullptr};
    EffectItemColor color{itemList(), u"文字色", 255, 255, 255};
    EffectItemColor shadowColor{itemList(), u"影・縁色", 0, 0, 0};
    EffectItemSelectButton decoration{itemList(), u"文字装飾", 0, OptionList::textDecorations()};
    EffectItemSelectButton alignment{itemList(), u"文字揃え", 0, OptionList::textAlignments()};
    EffectItemCheckButton bold{itemList(), u"B", false};
    EffectItemCheckButton italic{itemList(), u"I", false};
    EffectItemText text{itemList(), u"テキスト"};
    EffectItemCheck perCharacter{itemList(), u"文字毎に個別オブジェクト", false};
    EffectItemCheck onPath{itemList(), u"移動座標上に表示", false};
    EffectItemCheck autoLength{itemList(), u"オブジェクトの長さを自動調節", false};

private:
    std::u16string evaluatePart(std::u16string_view part, const Render::RenderObject* render) const;
    std::u16string fontName() const;
    void drawCharacters(Render::RenderObject& render, Media::TextDraw& draw, const TextAlignment& align);
    bool fitObjectLength(EffectEventRecord& record);

    // One warning per text for failing scripts, one per value for a font that is not in the list.
    mutable std::mutex warningMutex_;
    mutable std::u16string scriptWarnedText_;
    mutable std::optional<int32_t> fontWarnedValue_;
    mutable std::u16string displayNameCache_; // UI thread only
};

} // namespace Effect
