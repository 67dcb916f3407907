#include "objects/ShapeFileHost.h"

#include "media/SvgDocument.h"

namespace Effect {

bool ShapeFileHost::loadsAsSvg(const std::u16string& path) const {
    return Media::SvgDocument::canLoad(path);
}

bool ShapeFileHost::loadsAsModel(const std::u16string&) const {
    return false;
}

} // namespace Effect
