/*
 * Switches the current face to the font the manager returns for a family and style, then derives
 * pixel metrics from the face's design units. Both steps that can throw, the lookup and the
 * opening, come before any field is written, so a failure leaves the old face and its metrics
 * matching.
 */
#include "media/FontFace.h"

#include "core/Error.h"
#include "core/Log.h"
#include "media/FontManager.h"

#include <cerrno>

namespace Resource {

namespace {

constexpr const char* kPlace = "Resource::FontFace::setFont";

} // namespace

void FontFace::setFont(std::u16string_view family, float size, bool bold, bool italic, bool strikethrough,
                       bool vertical) {
    const Media::Font font = Media::FontManager::get().getFont(family, bold, italic);
    // Size and style tags change fonts often; the face of the same font stays open.
    const bool same = face && face->font().path == font->path && face->font().index == font->index;
    if (!same) {
        try {
            face = Platform::Text::Face::open(*font);
        } catch (const std::runtime_error& failure) {
            System::Log::verbose(kPlace, "%s: %s", font->path.c_str(), failure.what());
            throw System::Error::fromErrno("font->CreateFontFace", kPlace, EINVAL);
        }
    }
    const Platform::Text::FaceMetrics& metrics = face->metrics();
    this->size = size;
    this->vertical = vertical;
    // At size 48 with 2048 units per em the scale is 0.0234375, so an ascent of 1024 units becomes
    // 24 pixels.
    scale = size / static_cast<float>(metrics.designUnitsPerEm);
    // Vertical columns are one em wide with the baseline in their middle, so the face's ascent and
    // line gap play no part.
    if (vertical) {
        advance = size;
        ascent = size * 0.5f;
    } else {
        ascent = static_cast<float>(metrics.ascent) * scale;
        advance = static_cast<float>(metrics.ascent + metrics.descent + metrics.lineGap) * scale;
    }
    strikethroughPosition = static_cast<float>(metrics.strikethroughPosition) * scale;
    strikethroughThickness =
        strikethrough ? static_cast<float>(metrics.strikethroughThickness) * scale : 0.0f;
}

} // namespace Resource
