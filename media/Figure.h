#pragma once

#include "media/Color.h"
#include "media/PathData.h"
#include "media/ResourceBuffer.h"
#include "media/ResourceHolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Resource {

// One figure: a built-in shape (path data set) or an SVG file (file set).
struct FigureEntry {
    enum Type : int32_t {
        Ordinary = 0,
        Background = 1, // always the scene's frame size; a wide line fills the whole picture
        Square = 2,     // a line at least half the width or height fills the whole picture
        Circle = 3,     // drawn on pixel centres
    };

    std::u16string name;
    const PathData* pathData = nullptr;
    std::u16string file;
    int32_t type = Ordinary;
};

// The figures under their user-visible names: seven built-in shapes, a full-frame background and the
// SVG files of %Figure%. Built at start-up, read by any thread without a lock afterwards.
class FigureList {
public:
    // The files are those of %Figure%/*.svg, in the order of their names' UTF-16 code units.
    explicit FigureList(const std::vector<std::shared_ptr<PathData>>& shapes);

    size_t size() const { return entries.size(); }
    const FigureEntry& operator[](size_t position) const { return entries[position]; }

    // The names in list order: the figure items offer them, each valued by its position.
    std::vector<std::u16string> names() const;

    std::vector<FigureEntry> entries;
};

// The frame size of the scene a figure is drawn for.
struct SceneSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Mix-in of the classes that draw figures: the holder's figure list and round stroke style, taken when
// the owner is made. Drawing runs on whatever thread renders; the list is not changed after start-up.
class FigureResource {
public:
    // One entry at width × height (the scene's size for a background) in the colour; a line width
    // below the shape's inner size outlines it (with round joins when `round`), else it is filled.
    // Format 0 is the working format. None for a width or height of 0, or an SVG file that fails.
    std::unique_ptr<Media::ResourceBuffer> drawFigure(const FigureEntry& entry, SceneSize scene,
                                                      uint32_t width, uint32_t height,
                                                      const Media::Color& color, float lineWidth, bool round,
                                                      uint32_t format) const;
    // The entry at the position in the working format; none outside the list.
    std::unique_ptr<Media::ResourceBuffer> createFigureImage(int32_t position, SceneSize scene,
                                                             uint32_t width, uint32_t height,
                                                             const Media::Color& color, float lineWidth,
                                                             bool round) const;
    // The entry at the position, always filled, as a mask.
    std::unique_ptr<Media::ResourceBuffer> createFigureMask(int32_t position, SceneSize scene, uint32_t width,
                                                            uint32_t height) const;

protected:
    FigureResource()
        : figures(ResourceHolder::Get().figures.get()), strokeStyles(&ResourceHolder::Get().strokeStyles) {}
    FigureList* figures;
    StrokeStyleList* strokeStyles;
};

} // namespace Resource
