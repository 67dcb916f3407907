/*
 * Presents picture files as videos of a single frame. A request is first matched against the
 * filter list, so files of other types never reach the image service. getInputFile keeps each file
 * it opened in open_ under its path and hands the same object to later callers until closeAllFiles
 * empties the table. openMediaFile probes through the same openImage but keeps nothing.
 */
#include "render/StillImageInput.h"

#include "core/FileName.h"
#include "media/ImageService.h"

#include <exception>

namespace Render {

namespace {

// Ended by two NULs, as file-dialog filters are.
constexpr char16_t kImageFilter[] = u"Image File (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff)\0"
                                    u"*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0";

// No member changes after the constructor, so one object can be handed to several callers at once.
class StillImageFile : public Plugin::InputFile {
public:
    StillImageFile(std::u16string path, uint32_t format, uint32_t width, uint32_t height)
        : path_(std::move(path)) {
        info_.flags = Plugin::MediaInfo::kHasVideo;
        info_.frameCount = 1;
        info_.videoFormat = format;
        info_.width = static_cast<int32_t>(width);
        info_.height = static_cast<int32_t>(height);
        info_.videoRate = 1;
        info_.videoTracks = 1;
    }

    const Plugin::MediaInfo& mediaInfo() const override { return info_; }
    const std::u16string& readerName() const override { return name_; }
    // Every frame is the one picture, read anew: the image cache keeps what it needs.
    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override {
        return Media::ImageService::Get().loadFromFile(path_);
    }
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t) override { return nullptr; }
    // Every time falls on frame 0, the only one there is.
    int32_t timeToFrame(double) const override { return 0; }

private:
    const std::u16string path_;
    const std::u16string name_ = u"Still image reader";
    Plugin::MediaInfo info_;
};

// Gives null both when the service refuses the file and when it throws a standard exception, so
// callers have one failure to test for.
std::shared_ptr<Plugin::InputFile> openImage(const std::u16string& path) {
    uint32_t format = 0, width = 0, height = 0;
    try {
        if (!Media::ImageService::Get().canLoadFile(path, format, width, height))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return std::make_shared<StillImageFile>(path, format, width, height);
}

} // namespace

std::shared_ptr<Plugin::InputFile> StillImageInput::getInputFile(const std::u16string& path, int32_t kind) {
    if (kind != kVideo || System::FileName::findFilterIndex(kImageFilter, path) == 0)
        return nullptr;
    {
        std::lock_guard lock(mutex_);
        if (auto found = open_.find(path); found != open_.end())
            return found->second;
    }
    // Opened without the lock: a slow disk holds up no other reader.
    std::shared_ptr<Plugin::InputFile> file = openImage(path);
    // A failure is not remembered: the next request for the path tries the file again.
    if (!file)
        return nullptr;
    // Another thread may have stored the same path meanwhile. emplace then leaves that entry alone
    // and returns it, and the file opened here is dropped, so all callers share one object.
    std::lock_guard lock(mutex_);
    return open_.emplace(path, file).first->second;
}

// Only the table's references go; a caller that still holds a file can keep reading from it.
void StillImageInput::closeAllFiles() {
    std::lock_guard lock(mutex_);
    open_.clear();
}

bool StillImageInput::isMediaExtension(std::u16string_view) const {
    return false;
}

// The opened file serves only as proof that the picture can be read and is released at once. On
// failure info stays untouched.
bool StillImageInput::openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const {
    if (System::FileName::findFilterIndex(kImageFilter, path) == 0 || !openImage(path))
        return false;
    info.flags = Effect::MediaFileInfo::kHasVideo;
    info.videoFrames = 1;
    return true;
}

const char16_t* StillImageInput::fileFilter(Effect::MediaKind kind) const {
    return kind == Effect::MediaKind::Image ? kImageFilter : nullptr;
}

} // namespace Render
