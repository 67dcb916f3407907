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
}

namespace App {

// The drawing resources' lists as the effect items see them. The font map and the figure list are
// filled at start-up and only read afterwards, so any thread may ask; no lock.
class ResourceListsAdapter final : public Effect::ResourceLists {
public:
    ResourceListsAdapter(const Media::FontManager& fonts,
                         std::shared_ptr<const Resource::FigureList> figures);

    // Sorted by name: the font select items number the fonts in this order.
    std::vector<std::u16string> fontNames() const override;
    std::vector<std::u16string> figureNames() const override;
    // None until the transition masks are loaded.
    std::vector<std::u16string> transitionNames() const override { return {}; }

private:
    const Media::FontManager& fonts_;
    std::shared_ptr<const Resource::FigureList> figures_;
    System::Provider<Effect::ResourceLists> provider_{*this};
};

} // namespace App
