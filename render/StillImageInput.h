#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"
#include "render/InputService.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Render {

// Reads still image files through the image service as videos of one frame. Any thread; mutex_ guards
// the files kept open.
class StillImageInput : public Plugin::InputService, public Effect::MediaInput {
public:
    StillImageInput() = default;
    StillImageInput(const StillImageInput&) = delete;
    StillImageInput& operator=(const StillImageInput&) = delete;

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override;
    void closeAllFiles() override;

    bool isMediaExtension(std::u16string_view extension) const override;
    bool openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const override;
    const char16_t* fileFilter(Effect::MediaKind kind) const override;

private:
    std::mutex mutex_;
    std::unordered_map<std::u16string, std::shared_ptr<Plugin::InputFile>> open_;
    System::Provider<Plugin::InputService> inputProvider_{*this};
    System::Provider<Effect::MediaInput> mediaProvider_{*this};
};

} // namespace Render
