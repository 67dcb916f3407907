#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"

#include <memory>
#include <string>
#include <vector>

namespace Media {
class FontManager;
}
namespace Resource {
class FigureList;
class TransitionList;
} // namespace Resource

namespace App {

// The drawing resources' lists as the effect items see them. The font map, the figure list and the
// transition list are filled at start-up and only read afterwards, so any thread may ask; no lock.
class ResourceListsAdapter final : public Effect::ResourceLists {
public:
    ResourceListsAdapter(const Media::FontManager& fonts, std::shared_ptr<const Resource::FigureList> figures,
                         std::shared_ptr<const Resource::TransitionList> transitions);

    // Sorted by name: the font select items number the fonts in this order.
    std::vector<std::u16string> fontNames() const override;
    std::vector<std::u16string> figureNames() const override;
    // The built-in wipes, then the picture files.
    std::vector<std::u16string> transitionNames() const override;

private:
    const Media::FontManager& fonts_;
    std::shared_ptr<const Resource::FigureList> figures_;
    std::shared_ptr<const Resource::TransitionList> transitions_;
    System::Provider<Effect::ResourceLists> provider_{*this};
};

} // namespace App
