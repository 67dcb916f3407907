/*
 * Hands out the font, figure and transition names as new vectors, sharing ownership of the last
 * two lists but holding the font manager only by reference, so that it must outlive the adapter.
 */
#include "app/ResourceListsAdapter.h"

#include "media/Figure.h"
#include "media/FontManager.h"
#include "media/TransitionList.h"

#include <cassert>

namespace App {

ResourceListsAdapter::ResourceListsAdapter(const Media::FontManager& fonts,
                                           std::shared_ptr<const Resource::FigureList> figures,
                                           std::shared_ptr<const Resource::TransitionList> transitions)
    : fonts_(fonts), figures_(std::move(figures)), transitions_(std::move(transitions)) {
    // Tests the members, not the parameters, which are null once they have been moved from.
    assert(figures_ && transitions_);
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

std::vector<std::u16string> ResourceListsAdapter::transitionNames() const {
    return transitions_->names();
}

} // namespace App
