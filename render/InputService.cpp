/*
 * Gives an open media file its default behaviour, where reads raise an error unless a reader
 * overrides them, and builds the cache names of extra tracks.
 */
#include "render/InputService.h"

#include "core/Error.h"

#include <algorithm>
#include <cmath>

namespace Plugin {

std::shared_ptr<Media::ImageBuffer> InputFile::readVideo(int32_t) {
    throw System::Error::withNote("Plugin::InputFile::readVideo", "not implement.");
}

std::shared_ptr<Media::AudioBlockBuffer> InputFile::readAudio(int32_t) {
    throw System::Error::withNote("Plugin::InputFile::readAudio", "not implement.");
}

int32_t InputFile::timeToFrame(double seconds) const {
    const MediaInfo& info = mediaInfo();
    if (info.frameCount <= 0 || info.videoScale == 0)
        return 0;
    // With a rate of 30000 and a scale of 1001, 2 seconds gives 59.94, which rounds to frame 60.
    const double frame = seconds * info.videoRate / info.videoScale;
    // NaN and times far past either end clamp too.
    if (!(frame > 0))
        return 0;
    // Tested before rounding, so that lround only sees values within the frame range.
    if (frame >= info.frameCount - 1)
        return info.frameCount - 1;
    return static_cast<int32_t>(std::lround(frame));
}

std::u16string InputService::MakeMultiTrackFileName(const std::u16string& path, int32_t track) {
    if (track == 0)
        return path;
    if (track < 0 || track > 50)
        throw System::Error::withNote("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
    // Track 3 of "a.mp4" becomes ":3a.mp4"; from 10 on the character is no longer a digit.
    return u":" + std::u16string(1, static_cast<char16_t>(u'0' + track)) + path;
}

} // namespace Plugin
