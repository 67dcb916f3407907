#pragma once

#include "media/Color.h"

#include <optional>
#include <string>
#include <string_view>

namespace Media {

// The colour of an SVG paint of the plain-colour kind ("#rgb", "#rrggbb", "#rrggbbaa", "rgb()",
// "rgba()" or a colour keyword), or none for any other paint ("none", "currentColor", references).
std::optional<Color> parseSvgColor(std::string_view paint);

// A plain-colour paint for the colour, its alpha kept when below 1.
std::string formatSvgColor(const Color& color);

} // namespace Media
