#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "media/Color.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Media {
class ResourceBuffer;
}

// The figure object.
namespace Effect {

// A built-in figure or an SVG file in a size and colour. Items are edited on the UI thread under the edit
// lock; the render threads read them and draw from the start-up figure list, which nobody changes.
class FigureLoad : public BuiltinEffect<FigureLoad> {
public:
    ZELTO_EFFECT_HEAD(u"図形", 0x101, 1, u"")

    FigureLoad() { notifyOnEdit({&figure}); }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override { return figure.getDisplayName(); }
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;

    // The picture at the context's time; none when it would be less than one pixel either way.
    std::unique_ptr<Media::ResourceBuffer> drawPicture(const Render::RenderObject& render) const;

    EffectItemFigureSelect figure{itemList(), u"図形の種類"};
    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{itemList(), u"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{itemList(), u"ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
    EffectItemCheck roundCorners{itemList(), u"角を丸くする", false};

private:
    // The picture's size before a background takes the scene's, its colour and line width; none when it
    // would be less than one pixel either way.
    struct Shape {
        uint32_t width, height;
        Media::Color fill;
        float lineWidth;
    };
    std::optional<Shape> shapeAt(const Render::RenderObject& render) const;
    bool checkChosenFile();
};

} // namespace Effect
