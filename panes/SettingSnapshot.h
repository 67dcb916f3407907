#pragma once

#include "core/Provider.h"
#include "render/AnchorList.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Component {

// The setting pane's object and selected section as the render threads see them. The UI thread stores a
// copy whenever either changes, before the render request that the change leads to; the render threads
// read only the copy. mutex_ guards object_ and section_.
class SettingPaneSnapshot : public Anchor::PaneStateSource {
public:
    // The one copy, provided from its first use to the end of the process: a render thread may still be
    // reading it while the pane is made anew.
    static SettingPaneSnapshot& shared();

    void store(std::shared_ptr<Edit::Object> object, int32_t section);
    // Called on the render threads.
    Anchor::PaneState anchorPaneState() const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Edit::Object> object_;
    int32_t section_ = 0;
    System::Provider<Anchor::PaneStateSource> provider_{*this};
};

} // namespace Component
