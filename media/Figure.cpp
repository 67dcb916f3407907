/*
 * Builds the list of drawable figures and renders one of them into a new GPU picture. The built-in
 * shapes come first and the SVG files after them, and an entry's place in the list is the number
 * callers pass to ask for it. Image and mask creation both check that number, then go through
 * drawFigure with their own pixel format. There an entry without path data goes to the SVG
 * renderer, while the others are cleared to one colour or drawn as a path geometry.
 */
#include "media/Figure.h"

#include "core/File.h"
#include "core/FileName.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderTarget.h"
#include "media/SvgDocument.h"

#include <algorithm>

namespace Resource {

namespace {

struct BuiltInFigure {
    const char16_t* name;
    PathData::Shape shape;
    int32_t type;
};

// The order here fixes positions 0 to 7, so a row put in between shifts every entry behind it, the
// SVG files included.
constexpr BuiltInFigure builtInFigures[] = {
    {u"背景", PathData::Square, FigureEntry::Background},
    {u"円", PathData::Circle, FigureEntry::Circle},
    {u"四角形", PathData::Square, FigureEntry::Square},
    {u"三角形", PathData::Triangle, FigureEntry::Ordinary},
    {u"五角形", PathData::Pentagon, FigureEntry::Ordinary},
    {u"六角形", PathData::Hexagon, FigureEntry::Ordinary},
    {u"星型", PathData::Star, FigureEntry::Ordinary},
    {u"ハート", PathData::Heart, FigureEntry::Ordinary},
};

} // namespace

// Entries keep bare pointers to the shapes, so the shapes must outlive the list, and the vector
// needs an element at each Shape index used above.
FigureList::FigureList(const std::vector<std::shared_ptr<PathData>>& shapes) {
    for (const auto& figure : builtInFigures)
        entries.push_back({figure.name, shapes[figure.shape].get(), {}, figure.type});
    const auto files = System::FileName::getFileList(u"%Figure%/*.svg");
    for (const auto* file : System::File::sortFileNames(files))
        entries.push_back(
            {System::FileName::getTitle(file->name), nullptr, file->name, FigureEntry::Ordinary});
}

std::vector<std::u16string> FigureList::names() const {
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

std::unique_ptr<Media::ResourceBuffer> FigureResource::drawFigure(const FigureEntry& entry, SceneSize scene,
                                                                  uint32_t width, uint32_t height,
                                                                  const Media::Color& color, float lineWidth,
                                                                  bool round, uint32_t format) const {
    // This comes before the zero check: a background ignores the size asked for, yet still gives
    // null when the scene has a zero side.
    if (entry.type == FigureEntry::Background) {
        width = scene.width;
        height = scene.height;
    }
    if (width == 0 || height == 0)
        return nullptr;
    if (!entry.pathData)
        return Media::SvgDocument::setSize(entry.file, width, height, color, format);
    if (format == 0)
        format = Media::Direct3DService::Get().pixelFormat;
    auto picture = Media::ResourceBuffer::makeUnique(width, height, format);
    // The line takes its width from both opposite edges, so at half of either side nothing stays
    // open: at 100 by 40 a line of 20 gives 40 >= 40.
    const bool fullLine = lineWidth * 2 >= float(width) || lineWidth * 2 >= float(height);
    if ((entry.type == FigureEntry::Background || entry.type == FigureEntry::Square) && fullLine) {
        const float filled[4] = {color.r, color.g, color.b, color.a};
        picture->clear(filled);
        return picture;
    }
    const float clear[4] = {0, 0, 0, 0};
    picture->clear(clear);

    const PathData& data = *entry.pathData;
    const bool circle = entry.type == FigureEntry::Circle;
    // A circle is half a pixel in from each edge: at width 100, fw is 99 and the offset 0.5, so it
    // spans 0.5 to 99.5.
    const float baseOffset = circle ? 0.5f : 0.0f;
    const float fw = float(width) - (circle ? 1.0f : 0.0f);
    const float fh = float(height) - (circle ? 1.0f : 0.0f);
    const float inner = data.innerRatio * std::min(fw, fh);
    const Media::SolidColorBrush brush(Canvas::Color{color.r, color.g, color.b, color.a});
    // A line narrower than the inner part outlines the shape, inset so that the line stays inside.
    const bool outline = data.innerRatio > 0 && (round || lineWidth * 2 < inner);
    // The cap matters for round outlines, which get here even when the line is wider than the
    // inner part.
    const float stroke = outline ? std::min(lineWidth, inner) : 0.0f;
    // With an innerRatio of 0.5 at 100 by 100, a line of 10 gives an inner size of 50 and an inset
    // of 20, so the geometry is 80 by 80 and starts at 10, 10.
    const float inset = outline ? stroke / data.innerRatio : 0.0f;
    const float offset = inset * 0.5f + baseOffset;
    const auto geometry = PathData::createPathGeometry(data, offset, offset, fw - inset, fh - inset);
    const auto* style =
        outline && round ? (*strokeStyles)[StrokeStyleList::Round].createResource().get() : nullptr;

    // An exception leaves the drawing to the target, which drops it.
    auto target = picture->getSurface();
    target->beginDraw();
    if (outline)
        target->drawGeometry(geometry, nullptr, 0, 0, &brush, stroke, style);
    else
        target->drawGeometry(geometry, &brush, 0, 0, nullptr, 0, nullptr);
    target->endDraw();
    return picture;
}

std::unique_ptr<Media::ResourceBuffer> FigureResource::createFigureImage(int32_t position, SceneSize scene,
                                                                         uint32_t width, uint32_t height,
                                                                         const Media::Color& color,
                                                                         float lineWidth, bool round) const {
    // The sign is tested first, because a negative position would turn into a huge index in the
    // cast.
    if (position < 0 || size_t(position) >= figures->size())
        return nullptr;
    return drawFigure((*figures)[size_t(position)], scene, width, height, color, lineWidth, round,
                      Media::Direct3DService::Get().pixelFormat);
}

std::unique_ptr<Media::ResourceBuffer>
FigureResource::createFigureMask(int32_t position, SceneSize scene, uint32_t width, uint32_t height) const {
    if (position < 0 || size_t(position) >= figures->size())
        return nullptr;
    // The huge width forces a filled result: twice 65536 is not below the inner size of any
    // picture of ordinary size, and with round off that rules out an outline.
    return drawFigure((*figures)[size_t(position)], scene, width, height, {0, 0, 0, 1}, 65536.0f, false,
                      Media::Direct3DService::Get().maskFormat);
}

} // namespace Resource
