#include "plugin/SaveTarget.h"

#include "core/Error.h"
#include "core/Text.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace Plugin {

SaveTarget::SaveTarget(const std::u16string& target) : target(target) {
    // A name of its own per job and process, beside the target so that the rename stays on one disk.
    static std::atomic<unsigned> serial{0};
    temporary =
        target + System::toWideString(".part" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
}

SaveTarget::~SaveTarget() {
    if (!committed) {
        std::remove(System::toUtf8String(temporary).c_str());
    }
}

void SaveTarget::commit() {
    if (std::rename(System::toUtf8String(temporary).c_str(), System::toUtf8String(target).c_str()) != 0) {
        throw System::Error::fromLastError("rename", "Plugin::SaveTarget::commit");
    }
    committed = true;
}

} // namespace Plugin
