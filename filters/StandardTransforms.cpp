/*
 * Applies the basic transforms either to an object's placement or to its picture. The position,
 * zoom, transparency and rotation filters change render.view and return the picture they were
 * given, so filters in a row accumulate: offsets and angles add up, scales and alpha multiply.
 * Expansion and inversion draw into new pictures instead. The position filter also places its
 * anchors: drawAnchors first takes the filter's own offset back out of render.view, then
 * placeAnchor adds the offset wanted for each point.
 */
#include "filters/StandardTransforms.h"

#include "effect/RenderMath.h"
#include "render/AnchorItem.h"
#include "render/ControlSources.h"
#include "render/RenderObject.h"

#include <cassert>

namespace Effect {

namespace {

// For a picture 640 wide, offset 639 and step -1 take column 0 to 639 and column 639 to 0; offset
// 0 and step 1 leave an axis as it is.
struct FlipBlock {
    int32_t offset[2];
    int32_t step[2];
};
struct LumaHueBlock {
    float offset;
    float step;
    float invert;
    // Fills the block to 16 bytes, the unit in which Direct3D sizes constant buffers.
    float unused = 0;
};

// Draws the picture by one program into a new picture of its size, which replaces it.
template <typename Block>
void redraw(Media::PixelShader& program, const Block& block, Media::RenderBufferPtr& picture) {
    // A program cannot sample the texture it is drawing into, so the source stays held by
    // `picture` until the draw into the second picture is done.
    Media::RenderBufferPtr output = makePicture(picture->width, picture->height);
    drawWithBlock(program, *output, {picture.get()}, block);
    picture = std::move(output);
}

void redraw(Media::PixelShader& program, Media::RenderBufferPtr& picture) {
    Media::RenderBufferPtr output = makePicture(picture->width, picture->height);
    drawStep(program, *output, {picture.get()});
    picture = std::move(output);
}

} // namespace

// ---- 座標 ----

Media::RenderBufferPtr BasicMove::filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) {
    render.view.x += static_cast<float>(x.getValue(render));
    render.view.y += static_cast<float>(y.getValue(render));
    render.view.z += static_cast<float>(z.getValue(render));
    return buffer;
}

BasicMove::AnchorPlace BasicMove::placeAnchor(Render::RenderObject& render,
                                              const std::array<double, 3>& offset) const {
    // The offset goes into the point only; the matrix is built from the view without it.
    const OutputView view = render.getOutputView();
    const auto [width, height] = frameSize(render);
    return {{view.x + static_cast<float>(offset[0]), view.y + static_cast<float>(offset[1]),
             view.z + static_cast<float>(offset[2]), 1.0f},
            Render::getPositionSpaceMatrix(view, Controls(view).view(), width, height)};
}

void BasicMove::drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t, int32_t) {
    // The filters already moved the object by this filter's offset; the anchor stands on top of the rest.
    render.view.x -= static_cast<float>(x.getValue(render));
    render.view.y -= static_cast<float>(y.getValue(render));
    render.view.z -= static_cast<float>(z.getValue(render));
    setCurrentAnchor(render, self, kAllSections, 0);
    if (!isFocus(render) || !anyItemMoves())
        return;
    // Sections have one more boundary than their count, so the loop includes `last`: two sections
    // give the anchors 0, 1 and 2.
    const int32_t last = render.objectFrames.sectionCount();
    for (int32_t section = 0; section <= last; ++section)
        setSectionAnchor(render, self, section, Anchor::kFlagSection);
    drawTrajectory(render, self);
}

void BasicMove::setCurrentAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t id,
                                 uint32_t flags) {
    // In focus, a filter whose items stand still shows its point; with moving items the point is
    // passed on as hidden and a line is drawn. Out of focus the point is hidden and there is no
    // line.
    const bool moving = anyItemMoves();
    if (moving || !isFocus(render))
        flags |= Anchor::kFlagHidden;
    const AnchorPlace place =
        placeAnchor(render, {x.getValue(render), y.getValue(render), z.getValue(render)});
    drawAnchorPoint(render, self, id, flags, place.point, place.transform);
    if (moving && isFocus(render))
        drawAnchorLine(render, self, place.point, place.transform);
}

void BasicMove::setSectionAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                                 uint32_t flags) {
    // The indexes come in the order x, y, z and pick each item's own value for this section
    // through valueAt, not the value at the render's time. Without indexes the section gets no
    // anchor.
    const std::optional<std::vector<int32_t>> indexes = sectionIndexes(render, section);
    if (!indexes)
        return;
    // The time moves first because placeAnchor takes the output view from the render.
    moveTime(render, Anchor::sectionFrame(render.objectFrames, section));
    const AnchorPlace place =
        placeAnchor(render, {x.valueAt((*indexes)[0]), y.valueAt((*indexes)[1]), z.valueAt((*indexes)[2])});
    drawAnchorPoint(render, self, section, flags, place.point, place.transform);
}

// Leaves the render at `time`; a caller that still needs the earlier time has to move it back.
Anchor::Point4 BasicMove::getAnchorPosition(Render::RenderObject& render, double time) {
    moveTime(render, time);
    const AnchorPlace place =
        placeAnchor(render, {x.getValue(render), y.getValue(render), z.getValue(render)});
    return place.transform.transform(place.point);
}

// ---- 拡大率, 透明度, 回転 ----

Media::RenderBufferPtr BasicScale::filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) {
    // Percentages become factors, and the common zoom multiplies with each axis: zoom 200 with X
    // 50 gives 2 * 0.5 = 1 for scaleX, while Y and Z at 100 give 2.
    const auto s = static_cast<float>(zoom.getValue(render) * 0.01);
    OutputView& view = render.view;
    view.scaleX *= s;
    view.scaleY *= s;
    view.scaleZ *= s;
    view.scaleX *= static_cast<float>(x.getValue(render) * 0.01);
    view.scaleY *= static_cast<float>(y.getValue(render) * 0.01);
    view.scaleZ *= static_cast<float>(z.getValue(render) * 0.01);
    return buffer;
}

Media::RenderBufferPtr BasicAlpha::filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) {
    // A transparency of 25 keeps 0.75 of the alpha already there; 100 leaves 0.
    render.view.alpha *= static_cast<float>(1.0 - transparency.getValue(render) * 0.01);
    return buffer;
}

Media::RenderBufferPtr BasicAngle::filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) {
    render.view.rotationX += static_cast<float>(x.getValue(render));
    render.view.rotationY += static_cast<float>(y.getValue(render));
    render.view.rotationZ += static_cast<float>(z.getValue(render));
    return buffer;
}

// ---- 領域拡張 ----

Media::RenderBufferPtr BasicExpand::filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) {
    const int32_t up = roundPixels(top.getValue(render));
    const int32_t down = roundPixels(bottom.getValue(render));
    const int32_t leftSide = roundPixels(left.getValue(render));
    const int32_t rightSide = roundPixels(right.getValue(render));
    // With no side to grow, the picture passes through without a new one being made.
    if (up < 1 && down < 1 && leftSide < 1 && rightSide < 1)
        return buffer;
    assert(up >= 0 && down >= 0 && leftSide >= 0 && rightSide >= 0);
    Media::RenderBufferPtr output =
        makePicture(buffer->width + uint32_t(leftSide + rightSide), buffer->height + uint32_t(up + down));
    // The offset leads from an output pixel back to the source: with 10 on the left and 5 above,
    // output pixel (10, 5) falls on source pixel (0, 0).
    const OffsetBlock block{{-leftSide, -up}};
    const FramePrograms programs = framePrograms();
    drawWithBlock(fill.value ? programs.clampedOffsetCopy : programs.offsetCopy, *output, {buffer.get()},
                  block);
    return output;
}

// ---- 反転 ----

InvertPrograms::InvertPrograms() {
    loadProgram(flip, "invertFlip");
    loadProgram(lumaHue, "invertLumaHue");
    loadProgram(alpha, "invertAlpha");
}

Media::RenderBufferPtr BasicInvert::filterVideo(Render::RenderObject&, Media::RenderBufferPtr buffer) {
    InvertPrograms& programs = common();
    const auto width = static_cast<int32_t>(buffer->width);
    const auto height = static_cast<int32_t>(buffer->height);
    // Both axes share one draw. Each later pass reads the result of the one before, since redraw
    // replaces `buffer`.
    if (horizontal.value || vertical.value) {
        FlipBlock block{{0, 0}, {1, 1}};
        if (horizontal.value) {
            block.offset[0] = width - 1;
            block.step[0] = -1;
        }
        if (vertical.value) {
            block.offset[1] = height - 1;
            block.step[1] = -1;
        }
        redraw(programs.flip, block, buffer);
    }
    if (luminance.value || hue.value) {
        // These values change nothing; each check then alters its own part, so one draw serves
        // luminance, hue or both. Offset 1 and step -1 describe 1 - Y for a luminance Y.
        LumaHueBlock block{0.0f, 1.0f, 1.0f};
        if (luminance.value) {
            block.offset = 1.0f;
            block.step = -1.0f;
        }
        if (hue.value)
            block.invert = -1.0f;
        redraw(programs.lumaHue, block, buffer);
    }
    if (transparency.value)
        redraw(programs.alpha, buffer);
    return buffer;
}

} // namespace Effect
