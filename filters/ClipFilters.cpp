/*
 * Cuts away parts of a picture in three ways: at its edges, along a line or band, and within a fan
 * of angles. The edge clip copies the remaining rectangle into a new, smaller picture, and its
 * anchor code turns drags on the picture back into the four edge values. The line and fan clips
 * keep the size and mask the given buffer in place. For these two, a prepare step writes the
 * class's shared constant staging and picks a program, and only then may the constants be uploaded
 * and drawn, since the next prepare overwrites them.
 */
#include "filters/ClipFilters.h"

#include "media/Direct3DService.h"
#include "render/AnchorList.h"
#include "render/RenderObject.h"
#include "timeline/Object.h"

#include <cmath>
#include <optional>

namespace Effect {

namespace {

// Radians per degree.
constexpr float kRadian = 0.017453292f;

// Draws a program that reads no picture over the whole target, under the caller's draw scope.
void drawOver(Media::PixelShader& program, Media::RenderBuffer& target,
              const std::shared_ptr<Gpu::Buffer>& constants) {
    drawStep(program, target, {}, &constants, FilterBlend::MaskByAlpha);
}

void drawOver(Media::PixelShader& program, Media::ResourceBuffer& target,
              const std::shared_ptr<Gpu::Buffer>& constants) {
    program.drawConstantsToResourceBuffer(target, constants, blendState(FilterBlend::MaskByAlpha));
}

constexpr float kTransparent[4] = {0, 0, 0, 0};

// Called from drawFan, which already holds a draw scope, so the scope opened here is a nested one.
void clearPicture(Media::RenderBuffer& target) {
    // The view is made on demand, as the clear below dereferences it.
    if (!target.renderTargetView)
        target.createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*target.renderTargetView, kTransparent);
}

void clearPicture(Media::ResourceBuffer& target) {
    target.clear(kTransparent);
}

} // namespace

// The edge clip.

RenderBufferPtr ClipFilter::clip(RenderBufferPtr input, Render::RenderObject& render, int32_t top,
                                 int32_t bottom, int32_t left, int32_t right, bool recentre) {
    // With nothing to cut, the input itself is handed back without a copy.
    if (top == 0 && bottom == 0 && left == 0 && right == 0)
        return input;
    const int32_t w = int32_t(input->width) - right - left;
    const int32_t h = int32_t(input->height) - bottom - top;
    // Cuts that meet or cross leave no picture: a width of 100 with left 60 and right 40 gives w =
    // 0 and a null result, which callers must expect.
    if (w < 1 || h < 1)
        return nullptr;
    auto output = makePicture(uint32_t(w), uint32_t(h));
    {
        Media::Direct3DService::DrawScope scope;
        Media::Direct3DService::Get().context->copyRegion(
            output->texture, 0, 0, input->texture, uint32_t(left), uint32_t(top), uint32_t(w), uint32_t(h));
    }
    // Uneven cuts shift the picture's middle by half their difference, and the view centre moves
    // the opposite way to make up for it. With left 10 and right 0 the middle lies 5 pixels
    // further right, so centerX drops by 5.
    if (!recentre) {
        render.view.centerX -= float(left - right) / 2;
        render.view.centerY -= float(top - bottom) / 2;
    }
    return output;
}

namespace {

// The anchor id of the current frame's values: a section point's when the frame is one.
int32_t currentSectionId(const Render::RenderObject& render) {
    const ObjectFrames& frames = render.objectFrames;
    // The end frame comes first and gets the section count as its id, one past the last section
    // index.
    if (render.frame == frames.end)
        return frames.sectionCount();
    // Only the exact start of a section names that section; at times in between, the id stands for
    // all sections.
    if (render.time == frames.start + frames.sectionBegin(render.section.index))
        return render.section.index;
    return kAllSections;
}

} // namespace

RenderBufferPtr ClipFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return clip(std::move(buffer), render, roundPixels(top.getValue(render)),
                roundPixels(bottom.getValue(render)), roundPixels(left.getValue(render)),
                roundPixels(right.getValue(render)), moveCenter.value);
}

void ClipFilter::drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                             int32_t height) {
    // The edges sit on the picture as the output places it.
    const OutputView view = render.getOutputView();
    const Matrix transform = objectTransform(render, view, Controls(view));
    const int32_t id = currentSectionId(render);
    const float w = float(width) / 2, h = float(height) / 2;
    struct Edge {
        const EffectItemNumber& item;
        float x, y;
        uint32_t flag;
    };
    // Handles sit at the middle of each side, measured from the picture's centre: a width of 200
    // puts the left one at x = -100. The flag travels with the anchor and tells moveAnchor which
    // value to change.
    const Edge edges[] = {{left, -w, 0, Anchor::kFlagCornerLeft},
                          {top, 0, -h, Anchor::kFlagCornerTop},
                          {right, w, 0, Anchor::kFlagCornerRight},
                          {bottom, 0, h, Anchor::kFlagCornerBottom}};
    for (const Edge& edge : edges) {
        if (edge.item.isSectionEditable(render))
            drawAnchorPoint(render, self, id, edge.flag, {edge.x, edge.y, 0, 1}, transform);
    }
}

// A drag counts as handled even when moveAnchor finds nothing to change.
bool ClipFilter::anchorEvent(Anchor::AnchorEventRecord& record) {
    if (record.kind != Anchor::AnchorEventRecord::kDrag)
        return false;
    moveAnchor(record);
    return true;
}

void ClipFilter::moveAnchor(Anchor::AnchorEventRecord& record) {
    const std::optional<Anchor::Point4> local = Anchor::screenToLocal(
        record, record.transform, record.startPoint, record.offset[0], record.offset[1]);
    if (!local || !record.object)
        return;
    // The movement since the last applied point, in the picture's own coordinates, so the object's
    // transform does not distort the values.
    const double dx = (*local)[0] - record.lastPoint[0];
    const double dy = (*local)[1] - record.lastPoint[1];
    const int32_t sections = sectionCountOf(*record.object);
    bool changed = false;
    if (record.flags & Anchor::kFlagCornerLeft)
        changed |= left.setCurrentValue(record.id, sections, dx);
    // Right and bottom values grow inwards, against the axis, hence the minus sign: a move of 10
    // to the right adds 10 to left but takes 10 from right.
    if (record.flags & Anchor::kFlagCornerRight)
        changed |= right.setCurrentValue(record.id, sections, -dx);
    if (record.flags & Anchor::kFlagCornerTop)
        changed |= top.setCurrentValue(record.id, sections, dy);
    if (record.flags & Anchor::kFlagCornerBottom)
        changed |= bottom.setCurrentValue(record.id, sections, -dy);
    // The reference point advances only when a value took the change. Otherwise the distance stays
    // in the next event's difference and is not lost.
    if (changed)
        record.lastPoint = {(*local)[0], (*local)[1], record.lastPoint[2]};
}

Anchor::Point4 ClipFilter::getAnchorPosition(Render::RenderObject& render, double time) {
    // The render object must be at the requested time before its view and transform are read; it
    // is not moved back here.
    moveTime(render, time);
    const OutputView view = render.getOutputView();
    return objectTransform(render, view, Controls(view)).transform({0, 0, 0, 1});
}

// The line clip.

LineClipResource::LineClipResource() {
    loadProgram(line, "clipLine");
    loadProgram(band, "clipBand");
}

Media::PixelShader& LineClipFilter::prepare(uint32_t width, uint32_t height, float degrees, int32_t band,
                                            float centreX, float centreY, int32_t softness) {
    const float a = degrees * kRadian;
    auto& r = common();
    // The first pair, added to a pixel position, makes it relative to the clip centre. The second
    // is the unit direction: (0, -1) at 0 degrees, (1, 0) at 90. Softness is raised by one, so 0
    // still gives a width of 1, and the band is stored as half its width.
    r.constants.staging = {{-(float(width) / 2 + centreX), -(float(height) / 2 + centreY)},
                           {std::sin(a), -std::cos(a)},
                           float(softness + 1),
                           float(band) * 0.5f};
    // A negative band also selects the band program; only exactly 0 means a single line.
    return band != 0 ? r.band : r.line;
}

void LineClipFilter::drawMask(Media::RenderBuffer& image, float degrees, int32_t band, float centreX,
                              float centreY, int32_t softness) {
    Media::Direct3DService::DrawScope scope;
    // Must run before the upload below, which sends the staging values written here.
    auto& program = prepare(image.width, image.height, degrees, band, centreX, centreY, softness);
    drawOver(program, image, common().constants.upload());
}

void LineClipFilter::drawMask(Media::ResourceBuffer& image, float degrees, int32_t band, float centreX,
                              float centreY, int32_t softness) {
    Media::Direct3DService::DrawScope scope;
    auto& program = prepare(image.width, image.height, degrees, band, centreX, centreY, softness);
    drawOver(program, image, common().constants.upload());
}

RenderBufferPtr LineClipFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    drawMask(*buffer, float(angle.getValue(render)), roundPixels(width.getValue(render)),
             float(centerX.getValue(render)), float(centerY.getValue(render)),
             roundPixels(blur.getValue(render)));
    return buffer;
}

// The fan clip.

AngleClipResource::AngleClipResource() {
    loadProgram(narrow, "clipFanNarrow");
    loadProgram(wide, "clipFanWide");
}

// Normalises the fan to a start angle and a positive sweep. The staging and the program pointer
// are set only when the result is Draw.
AngleClipFilter::Fan AngleClipFilter::prepare(uint32_t width, uint32_t height, float base, float sweep,
                                              float centreX, float centreY, int32_t softness, bool middle,
                                              Media::PixelShader*& program) {
    float a = base;
    float r = sweep;
    // Centres the fan on the base angle, or on the opposite direction for a negative sweep. Base 0
    // with sweep -90 gives a = 225 here, then 135 with r = 90 below: a fan from 135 to 225 around
    // 180.
    if (middle)
        a = (r < 0 ? a + 180 : a) - r * 0.5f;
    if (r < 0) {
        a += r;
        r = -r;
    }
    // The fan is the part removed, so a sweep of 0 leaves the picture as it is and a full turn
    // empties it.
    if (r <= 0)
        return Fan::Keep;
    if (r >= 360)
        return Fan::Clear;
    const float e = a + r;
    const float mid = (a + e) / 2;
    const float range = float(softness + 1) * 0.5f;
    // The limit peaks at a half turn. With softness 0 the range is 0.5, and a sweep of 180 gives
    // (2 + 1.5) * 0.5 = 1.75; at 90 or 270 the first term is 0 and the limit is about 0.68.
    const float limit =
        (std::max(90 - std::fabs(r - 180), 0.0f) / 45 + (0.5f * std::sin(r / 2 * kRadian) + 1)) * range;
    auto& c = common();
    // After the centre offset come the normals of the start and end edges, then the fan's
    // bisector. The end is turned by 180 degrees so that both normals face into a narrow fan: from
    // 0 to 90 degrees they are (0, 1) and (1, 0), with (0.71, 0.71) between them.
    c.constants.staging = {{-(float(width) / 2 + centreX), -(float(height) / 2 + centreY)},
                           {-std::sin(a * kRadian), std::cos(a * kRadian)},
                           {-std::sin((e + 180) * kRadian), std::cos((e + 180) * kRadian)},
                           {-std::sin((mid - 90) * kRadian), std::cos((mid - 90) * kRadian)},
                           range,
                           limit};
    program = r < 180 ? &c.narrow : &c.wide;
    return Fan::Draw;
}

// One body for both picture kinds; the overloads of clearPicture and drawOver supply the
// difference. Keep falls through both tests and leaves the image untouched.
template <class Picture>
void AngleClipFilter::drawFan(Picture& image, float base, float sweep, float centreX, float centreY,
                              int32_t softness, bool middle) {
    Media::Direct3DService::DrawScope scope;
    Media::PixelShader* program = nullptr;
    const Fan fan =
        prepare(image.width, image.height, base, sweep, centreX, centreY, softness, middle, program);
    if (fan == Fan::Clear)
        clearPicture(image);
    if (fan == Fan::Draw)
        drawOver(*program, image, common().constants.upload());
}

void AngleClipFilter::drawMask(Media::RenderBuffer& image, float base, float sweep, float centreX,
                               float centreY, int32_t softness, bool middle) {
    drawFan(image, base, sweep, centreX, centreY, softness, middle);
}

void AngleClipFilter::drawMask(Media::ResourceBuffer& image, float base, float sweep, float centreX,
                               float centreY, int32_t softness, bool middle) {
    drawFan(image, base, sweep, centreX, centreY, softness, middle);
}

// The mask is applied to the incoming buffer itself, and that same buffer is returned.
RenderBufferPtr AngleClipFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    drawMask(*buffer, float(baseAngle.getValue(render)), float(rangeAngle.getValue(render)),
             float(centerX.getValue(render)), float(centerY.getValue(render)),
             roundPixels(blur.getValue(render)), centered.value);
    return buffer;
}

} // namespace Effect
