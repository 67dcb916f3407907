#include "objects/FigureLoad.h"

#include "core/FileName.h"
#include "media/Figure.h"
#include "media/RenderBuffer.h"
#include "media/SvgDocument.h"
#include "objects/InputPicture.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/Scene.h"

#include <cmath>

namespace Effect {

namespace {

constexpr char16_t kUnsupportedFile[] = u"このファイルには対応していません";

// The holder's figure list, looked up when drawing so that the effect needs no holder to exist.
struct FigureDrawer : Resource::FigureResource {};

Media::Color colorOf(const std::array<float, 4>& rgba) {
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void postError(const std::u16string& text) {
    if (auto* dialogs = System::findService<Edit::EditDialogs>())
        dialogs->postError(text);
}

} // namespace

std::unique_ptr<Media::ResourceBuffer> FigureLoad::drawPicture(const Render::RenderObject& render) const {
    float width = static_cast<float>(size.getValue(render));
    float height = width;
    const auto a = static_cast<float>(aspect.getValue(render));
    if (a > 0)
        width = width * (100.0f - a) * 0.01f;
    else if (a < 0)
        height = height * (a + 100.0f) * 0.01f;
    if (width < 1.0f || height < 1.0f)
        return nullptr;
    const auto w = static_cast<uint32_t>(std::ceil(width));
    const auto h = static_cast<uint32_t>(std::ceil(height));
    const Media::Color fill = colorOf(color.getValue(render, render.expandedColor));
    if (figure.value < 0)
        return Media::SvgDocument::setSize(figure.path, w, h, fill, 0);
    // Only the background takes the scene's size.
    const Resource::SceneSize scene = render.scene
                                          ? Resource::SceneSize{static_cast<uint32_t>(render.scene->width),
                                                                static_cast<uint32_t>(render.scene->height)}
                                          : Resource::SceneSize{};
    return FigureDrawer().createFigureImage(
        figure.value, scene, w, h, fill, static_cast<float>(lineWidth.getValue(render)), roundCorners.value);
}

Media::RenderBufferPtr FigureLoad::inputVideo(Render::RenderObject& render) {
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

bool FigureLoad::checkChosenFile() {
    if (figure.value >= 0 || Media::SvgDocument::canLoad(figure.path))
        return true;
    figure.path.clear();
    const auto list = EffectItemFigureSelect::getFigureList();
    figure.value = list->contains(1) ? 1 : list->firstValue();
    postError(kUnsupportedFile);
    return false;
}

bool FigureLoad::acceptFile(const EffectEventRecord& record) {
    return System::FileName::getExtension(record.path.c_str()) == u"svg";
}

} // namespace Effect
