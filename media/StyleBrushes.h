#pragma once

#include "media/Direct2DService.h"

#include <cstddef>
#include <memory>

namespace Media {
class RenderTarget;
}

// Brushes of the style colours ([Color] of style.conf), made for a window's render target when a
// window first draws with them. UI thread.
namespace Resource {

class ColorBrush {
public:
    static std::shared_ptr<Media::SolidColorBrush> create(Media::RenderTarget& target, Canvas::Color color);
    static std::shared_ptr<Media::SolidColorBrush> create(Media::RenderTarget& target, const char* key);
    // The key holds a comma-separated list; the colour at `index`, or the last one past the end.
    static std::shared_ptr<Media::SolidColorBrush> create(Media::RenderTarget& target, const char* key,
                                                          size_t index);
};

// Two-stop gradients; the user sets the points before drawing.
class GradientBrush {
public:
    static std::shared_ptr<Media::LinearGradientBrush> create(Media::RenderTarget& target,
                                                              Canvas::Color start, Canvas::Color end);
    // From the first to the last colour of the key's list.
    static std::shared_ptr<Media::LinearGradientBrush> createFromSetting(Media::RenderTarget& target,
                                                                         const char* key);
    // From the last colour with its alpha times `startOpacity` to the same colour unchanged.
    static std::shared_ptr<Media::LinearGradientBrush> createFromSetting(Media::RenderTarget& target,
                                                                         const char* key, float startOpacity);
};

} // namespace Resource
