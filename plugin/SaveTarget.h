#pragma once

#include <string>

namespace Plugin {

// A file written under a temporary name in the target's folder: `commit` renames it over the target,
// anything else deletes it, so a failed export never leaves a half-written file nor harms an older one.
// Belongs to the export worker thread.
class SaveTarget {
public:
    explicit SaveTarget(const std::u16string& target);
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;
    ~SaveTarget();

    const std::u16string& temporaryPath() const { return temporary; }
    // The caller has closed the temporary file.
    void commit();

private:
    std::u16string target;
    std::u16string temporary;
    bool committed = false;
};

} // namespace Plugin
