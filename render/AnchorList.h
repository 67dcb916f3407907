#pragma once

#include <memory>
#include <vector>

namespace Anchor {

struct AnchorItem;

// The anchors of the frame on screen. The render worker fills it during an edit request and hands it to
// the preview, which copies it under its own lock; one render thread writes it at a time.
class AnchorList {
public:
    // Drops the previous frame's anchors; the caller holds the edit lock shared, so the object handles
    // they keep are released while no edit can run.
    void clear();

private:
    std::vector<std::shared_ptr<AnchorItem>> items_;
};

} // namespace Anchor
