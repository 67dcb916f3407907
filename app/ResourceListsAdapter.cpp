#include "app/ResourceListsAdapter.h"

#include "media/Figure.h"
#include "media/FontManager.h"

#include <cassert>

namespace App {

ResourceListsAdapter::ResourceListsAdapter(const Media::FontManager& fonts,
                                           std::shared_ptr<const Resource::FigureList> figures)
    : fonts_(fonts), figures_(std::move(figures)) {
    assert(figures_);
}

std::vector<std::u16string> ResourceListsAdapter::fontNames() const {
    std::vector<std::u16string> names;
    for (const auto* define : fonts_.sortFontDefinesByName())
        names.push_back(define->name);
    return names;
}

std::vector<std::u16string> ResourceListsAdapter::figureNames() const {
    return figures_->names();
}

} // namespace App
