#include "render/InputService.h"

#include "core/Error.h"

namespace Plugin {

std::u16string InputService::MakeMultiTrackFileName(const std::u16string& path, int32_t track) {
    if (track == 0)
        return path;
    if (track < 0 || track > 50)
        throw System::Error::withNote("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
    return u":" + std::u16string(1, static_cast<char16_t>(u'0' + track)) + path;
}

} // namespace Plugin
