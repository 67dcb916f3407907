#pragma once

#include "core/Provider.h"
#include "media/CacheBuffers.h"
#include "render/InputService.h"
#include "timeline/EditTargets.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the tests of the media objects share: the sound of their files in memory and a recorder of the
// messages the objects post.
namespace ObjectsTest {

// One-second block `block` of a file whose sample k is k on the left and -k on the right; null past its
// end.
inline std::shared_ptr<Media::AudioBlockBuffer> countingBlock(const Plugin::MediaInfo& info, int32_t block) {
    const auto rate = static_cast<uint32_t>(info.sampleRate);
    if (block < 0 || uint64_t(block) * rate >= info.audioSamples)
        return nullptr;
    auto made = std::make_shared<Media::AudioBlockBuffer>();
    made->allocate(rate, 2);
    for (uint32_t i = 0; i < rate; ++i) {
        made->getChannel(0)[i] = float(uint64_t(block) * rate + i);
        made->getChannel(1)[i] = -made->getChannel(0)[i];
    }
    return made;
}

struct Messages : Edit::EditDialogs, Edit::ToolTip {
    void postError(const std::u16string& text) override { errors.push_back(text); }
    bool confirmRelink(const std::u16string&) override { return true; }
    void showToolTip(const std::u16string& text) override { tips.push_back(text); }

    std::vector<std::u16string> errors;
    std::vector<std::u16string> tips;
    System::Provider<Edit::EditDialogs> dialogs{*this};
    System::Provider<Edit::ToolTip> tip{*this};
};

} // namespace ObjectsTest
