/*
 * Turns the items of a figure into a picture with the size, colour and line width they have at the
 * render's time. shapeAt evaluates those items, and both inputVideo and drawPicture start from its
 * result. A negative figure value stands for an SVG file at figure.path; other values are
 * positions in the figure list. inputVideo clears figures of one flat colour directly and leaves
 * the others to drawPicture, while handleEvent stores a file that was set and checks the choice
 * after an edit.
 */
#include "objects/FigureLoad.h"

#include "core/FileName.h"
#include "media/Direct3DService.h"
#include "media/Figure.h"
#include "media/RenderBuffer.h"
#include "media/SvgDocument.h"
#include "objects/InputPicture.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/Scene.h"

#include <cmath>
#include <optional>

namespace Effect {

namespace {

constexpr char16_t kUnsupportedFile[] = u"このファイルには対応していません";

// The holder's figure list, looked up when drawing so that the effect needs no holder to exist.
struct FigureDrawer : Resource::FigureResource {
    // Null outside the list. The sign is tested before the cast, so the negative value of a file
    // choice never turns into a huge index.
    const Resource::FigureEntry* entryAt(int32_t position) const {
        return position >= 0 && size_t(position) < figures->size() ? &(*figures)[size_t(position)] : nullptr;
    }
};

Media::Color colorOf(const std::array<float, 4>& rgba) {
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Without a dialog service the message is dropped, so callers must not rely on it being seen.
void postError(const std::u16string& text) {
    if (auto* dialogs = System::findService<Edit::EditDialogs>())
        dialogs->postError(text);
}

} // namespace

std::optional<FigureLoad::Shape> FigureLoad::shapeAt(const Render::RenderObject& render) const {
    float width = static_cast<float>(size.getValue(render));
    float height = width;
    const auto a = static_cast<float>(aspect.getValue(render));
    // The sign picks the side that shrinks, and the other keeps the full size: size 200 with
    // aspect 25 gives 150 by 200, with aspect -25 it gives 200 by 150. At 100 or -100 one side
    // becomes 0 and there is no picture.
    if (a > 0)
        width = width * (100.0f - a) * 0.01f;
    else if (a < 0)
        height = height * (a + 100.0f) * 0.01f;
    // Tested before rounding up, since a side of 0.4 would otherwise become a whole pixel.
    if (width < 1.0f || height < 1.0f)
        return std::nullopt;
    // Rounding up keeps a partly covered pixel: size 101 with aspect 50 is 50.5 wide and gives 51.
    return Shape{static_cast<uint32_t>(std::ceil(width)), static_cast<uint32_t>(std::ceil(height)),
                 colorOf(color.getValue(render, render.expandedColor)),
                 static_cast<float>(lineWidth.getValue(render))};
}

namespace {

// Only the background takes the scene's size.
Resource::SceneSize sceneOf(const Render::RenderObject& render) {
    return render.scene ? Resource::SceneSize{static_cast<uint32_t>(render.scene->width),
                                              static_cast<uint32_t>(render.scene->height)}
                        : Resource::SceneSize{};
}

} // namespace

std::unique_ptr<Media::ResourceBuffer> FigureLoad::drawPicture(const Render::RenderObject& render) const {
    const auto shape = shapeAt(render);
    if (!shape)
        return nullptr;
    // A file takes only the size and the colour; line width and round corners are not passed on.
    if (figure.value < 0)
        return Media::SvgDocument::setSize(figure.path, shape->width, shape->height, shape->fill, 0);
    return FigureDrawer().createFigureImage(figure.value, sceneOf(render), shape->width, shape->height,
                                            shape->fill, shape->lineWidth, roundCorners.value);
}

Media::RenderBufferPtr FigureLoad::inputVideo(Render::RenderObject& render) {
    // A figure that is one colour over its whole picture is cleared straight into the object's picture:
    // drawing it apart and copying it would pass twice over the same pixels.
    const auto shape = shapeAt(render);
    // A file choice finds no entry here and so goes on to drawPicture.
    const Resource::FigureEntry* entry = shape ? FigureDrawer().entryAt(figure.value) : nullptr;
    if (entry && entry->pathData &&
        (entry->type == Resource::FigureEntry::Background || entry->type == Resource::FigureEntry::Square)) {
        uint32_t w = shape->width, h = shape->height;
        if (entry->type == Resource::FigureEntry::Background) {
            const Resource::SceneSize scene = sceneOf(render);
            w = scene.width;
            h = scene.height;
        }
        // The lines of two opposite sides meet once twice the line width reaches the shorter side,
        // leaving no hole: on 100 by 300 a width of 50 fills the figure, 49 does not.
        const bool filled = shape->lineWidth * 2 >= float(w) || shape->lineWidth * 2 >= float(h);
        // shapeAt gives no side below 1, so only the scene size of a background can be zero here.
        if (w == 0 || h == 0)
            return nullptr;
        if (filled) {
            auto& service = Media::Direct3DService::Get();
            auto buffer = std::make_unique<Media::RenderBuffer>();
            buffer->format = service.pixelFormat;
            buffer->createTexture2D(w, h);
            const float rgba[4] = {shape->fill.r, shape->fill.g, shape->fill.b, shape->fill.a};
            // Drawn through its mark alone (a background is), the picture is never filled.
            if (render.mayDeferClears()) {
                // Only the colour is recorded and the texture does not hold it yet. Whoever reads
                // the texture itself has to call settleClear first, as BeforeObjectLoad does.
                buffer->markOneColourUncleared({rgba[0], rgba[1], rgba[2], rgba[3]});
                return buffer;
            }
            buffer->createRenderTargetView();
            // Lives until the return below, so it spans the clear on the shared context.
            Media::Direct3DService::DrawScope scope(service);
            service.context->clearRenderTarget(*buffer->renderTargetView, rgba);
            buffer->markOneColour({rgba[0], rgba[1], rgba[2], rgba[3]});
            return buffer;
        }
    }
    return toRenderBuffer(drawPicture(render));
}

bool FigureLoad::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kFileSet:
        // setFilePath expands a leading file-name variable and marks the item as holding a file.
        figure.setFilePath(record.path);
        return true;
    case EffectEventRecord::kItemChanged:
        return checkChosenFile();
    default:
        return false;
    }
}

// Returns false when the choice had to be replaced, and handleEvent passes that result on.
bool FigureLoad::checkChosenFile() {
    if (figure.value >= 0 || Media::SvgDocument::canLoad(figure.path))
        return true;
    figure.path.clear();
    // Figure 1 is preferred and the first in the list is the fallback. The item holds a built-in
    // choice again before the error is posted.
    const auto list = EffectItemFigureSelect::getFigureList();
    figure.value = list->contains(1) ? 1 : list->firstValue();
    postError(kUnsupportedFile);
    return false;
}

bool FigureLoad::acceptFile(const EffectEventRecord& record) {
    return System::FileName::getExtension(record.path.c_str()) == u"svg";
}

} // namespace Effect
