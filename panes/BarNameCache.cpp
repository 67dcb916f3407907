/*
 * Returns each shaped name by reference into the map, so a later call that clears it, for another
 * font or a full cache, ends that reference.
 */
#include "panes/BarNameCache.h"

namespace Component {

const Canvas::ShapedText& BarNameCache::get(const Canvas::TextFont& font, const std::u16string& name) {
    if (!(font == font_) || names_.size() >= kMaxNames) {
        names_.clear();
        font_ = font;
    }
    auto found = names_.find(name);
    if (found == names_.end())
        found = names_.emplace(name, Canvas::ShapedText(font, name)).first;
    return found->second;
}

} // namespace Component
