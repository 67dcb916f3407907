#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace Edit {
class UpdateSection;
}

namespace Undo {

// One recorded change of one target: a copy of its state before the change and one after it.
// UI thread only.
class UndoItem {
public:
    virtual ~UndoItem() = default;
    // Takes the after copy and tells whether the target changed; drops what restoring does not need.
    virtual bool commit() = 0;
    virtual void captureBefore() = 0;
    virtual void captureAfter() = 0;
    virtual void undo(Edit::UpdateSection& scope) = 0;
    virtual void redo(Edit::UpdateSection& scope) = 0;
};

using UndoStep = std::vector<std::unique_ptr<UndoItem>>;

// The undo and redo steps of one scene, newest first. UI thread only.
struct UndoHistory {
    std::deque<UndoStep> steps;
    size_t undone = 0; // steps at the front that are undone (the redo depth)
};

} // namespace Undo
