/*
 * Keeps one process-wide colour list behind a mutex and swaps the whole list, so a reader's shared
 * pointer keeps the old one alive.
 */
#include "media/PresetColors.h"

#include <mutex>

namespace Media {

namespace {

struct Current {
    std::mutex mutex;
    std::shared_ptr<const PresetColorList> colors = std::make_shared<const PresetColorList>();
};

Current& current() {
    static Current instance;
    return instance;
}

} // namespace

void setPresetColors(std::shared_ptr<const PresetColorList> colors) {
    // Replacing null here upholds the never-null result of presetColors().
    if (!colors)
        colors = std::make_shared<const PresetColorList>();
    std::lock_guard lock(current().mutex);
    current().colors = std::move(colors);
}

std::shared_ptr<const PresetColorList> presetColors() {
    std::lock_guard lock(current().mutex);
    return current().colors;
}

} // namespace Media
