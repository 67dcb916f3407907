/*
 * Combines an output effect's item values with the view that earlier steps left in the render
 * object, then draws the picture or mixes the sound. The view functions work on a copy: offsets
 * and angles are added, scale and alpha multiplied, so earlier changes stay in effect. The flags
 * `positionFixed` and `transformFixed` each hold back their share of the items. SimpleOutput uses
 * that view for either a plain copy or the full drawing, depending on whether the placement is
 * pixel exact.
 */
#include "objects/OutputEffects.h"

#include "render/OutputAudioEffect.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr int32_t kLastBlend = 23;

// A chosen mode replaces the view's; 0 keeps the one a filter may have set.
void applyBlend(OutputView& view, int32_t blend) {
    // Values beyond the list are pulled to its ends: 30 becomes 23 and -1 becomes 0.
    if (blend != 0)
        view.blend = std::clamp(blend, 0, kLastBlend);
}

void applyTransparency(OutputView& view, double transparency) {
    // Multiplies what is already there: transparency 25 on an alpha of 0.8 gives 0.6.
    view.alpha *= static_cast<float>(1.0 - transparency * 0.01);
}

void applyZoom(OutputView& view, float factor) {
    if (factor == 1.0f)
        return;
    view.scaleX *= factor;
    view.scaleY *= factor;
    view.scaleZ *= factor;
}

bool isWhole(float value) {
    // The cast cuts off the fraction, so 12.0 passes while 12.5 and -0.5 fail. The value must fit
    // in `int32_t`, since casting a larger float is undefined.
    return value == static_cast<float>(static_cast<int32_t>(value));
}

} // namespace

OutputView basicOutputView(const Render::RenderObject& render, const BasicOutputValues& values) {
    OutputView view = render.view;
    if (!render.positionFixed) {
        view.x += static_cast<float>(values.x);
        view.y += static_cast<float>(values.y);
        view.z += static_cast<float>(values.z);
    }
    if (!render.transformFixed) {
        view.rotationX += static_cast<float>(values.angleX);
        view.rotationY += static_cast<float>(values.angleY);
        view.rotationZ += static_cast<float>(values.angleZ);
        view.centerX += static_cast<float>(values.centerX);
        view.centerY += static_cast<float>(values.centerY);
        view.centerZ += static_cast<float>(values.centerZ);
        applyZoom(view, static_cast<float>(values.zoom * 0.01));
        // Aspect only ever shrinks one axis within the item's range: 25 leaves 0.75 of the width,
        // -25 leaves 0.75 of the height, and either limit of 100 flattens the picture to nothing.
        if (values.aspect > 0)
            view.scaleX *= static_cast<float>((100.0 - values.aspect) * 0.01);
        else if (values.aspect < 0)
            view.scaleY *= static_cast<float>((values.aspect + 100.0) * 0.01);
    }
    // Transparency and blend stand outside both flags, so they apply even to an object whose
    // position and transform are fixed.
    applyTransparency(view, values.transparency);
    applyBlend(view, values.blend);
    return view;
}

OutputView simpleOutputView(const Render::RenderObject& render, const SimpleOutputValues& values) {
    OutputView view = render.view;
    if (!render.positionFixed) {
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3, so a view that was on whole pixels
        // stays on them.
        view.x += static_cast<float>(std::lround(values.x));
        view.y += static_cast<float>(std::lround(values.y));
    }
    if (!render.transformFixed)
        applyZoom(view, static_cast<float>(values.zoom / 100.0));
    applyTransparency(view, values.transparency);
    applyBlend(view, values.blend);
    return view;
}

// The x and y items need no test because simpleOutputView rounds them; only the view and the zoom
// can break the match. The comparison is exact, so even a zoom of 100.001 fails it.
bool isPixelExact(const Render::RenderObject& render, double zoom) {
    const OutputView& v = render.view;
    return static_cast<float>(zoom / 100.0) == 1.0f && v.scaleX == 1.0f && v.scaleY == 1.0f &&
           v.scaleZ == 1.0f && v.rotationX == 0.0f && v.rotationY == 0.0f && v.rotationZ == 0.0f &&
           isWhole(v.x) && isWhole(v.y) && isWhole(v.z) && isWhole(v.centerX) && isWhole(v.centerY) &&
           isWhole(v.centerZ);
}

void MovieOutput::outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                              Media::AudioBufferPtr audio) {
    if (!audio)
        return;
    // The volume is applied to `render`, which is then handed to the mix, so this call must come
    // first.
    applyVolume(render, volume.getValue(render));
    OutputAudioEffect::mixAudio(render, mix, *audio);
}

void AudioOutput::outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                              Media::AudioBufferPtr audio) {
    if (!audio)
        return;
    applyVolumeAndPan(render, volume.getValue(render), pan.getValue(render));
    OutputAudioEffect::mixAudio(render, mix, *audio);
}

void SimpleOutput::outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                               Media::RenderBuffer* image) {
    output(render, valuesAt(render), frame, image);
}

OutputView SimpleOutput::getOutputView(Render::RenderObject& render) {
    return simpleOutputView(render, valuesAt(render));
}

void SimpleOutput::output(Render::RenderObject& render, const SimpleOutputValues& values,
                          Media::RenderBuffer& frame, Media::RenderBuffer* image) {
    if (isPixelExact(render, values.zoom)) {
        // The copy takes its offset from the render object's own position.
        if (!render.positionFixed) {
            render.view.x += static_cast<float>(std::lround(values.x));
            render.view.y += static_cast<float>(std::lround(values.y));
        }
        drawSimple(render, simpleOutputView(render, values), frame, image);
        return;
    }
    // Both are cleared before simpleOutputView copies the view, otherwise the copy would still
    // carry them into the drawing.
    render.view.camera.reset();
    render.view.group.reset();
    drawObject(render, simpleOutputView(render, values), frame, image);
}

SimpleOutputValues SimpleOutput::valuesAt(const Render::RenderObject& render) const {
    // The values are matched to the struct's fields by position; reordering the doubles there
    // would still compile but swap their meaning.
    return {x.getValue(render), y.getValue(render), zoom.getValue(render), transparency.getValue(render),
            blend.value};
}

} // namespace Effect
