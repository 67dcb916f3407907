#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "render/CacheInstance.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The image file object.
namespace Effect {

// Shows one image file, or the image of a numbered sequence that "表示番号" or the frame selects.
// Items belong to the UI thread (edited inside update scopes); the sequence state is built by the first
// render thread that needs it and published whole under sequenceMutex_.
class ImageLoad : public BuiltinEffect<ImageLoad>, private Cache::CacheInstance {
public:
    ZELTO_EFFECT_HEAD(u"画像ファイル", 0x101, 1, u"")

    // The numbers of a sequence found beside the chosen file.
    struct Sequence {
        int32_t firstNumber = 0;
        int32_t lastNumber = 0;
        std::u16string prefix;
        std::u16string suffix;
        std::map<int32_t, std::u16string> numbers; // the digits as they appear in each file name
    };

    ImageLoad() {
        notifyOnEdit({&file, &numbered});
        updateItemState();
    }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    void preInputVideo(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    // "表示番号" has a row only for numbered files.
    void updateItemState() override { number.visible = numbered.value; }

    // The file shown at the context's frame: a member of the sequence, else the path itself.
    std::u16string fileForFrame(const Edit::ObjectFrame& render) const;
    // The information tooltip's text; empty without a path.
    std::u16string toolTipText() const;
    // Scans the folder of a path for the numbers of its sequence.
    static Sequence scanSequence(const std::u16string& path);

    EffectItemFile file{itemList(), u"ファイル", mediaFileFilter(MediaKind::Image)};
    EffectItemNumber number{itemList(), u"表示番号", 0, 0, 10000, 1};
    EffectItemCheck numbered{itemList(), u"連番ファイル", false};

private:
    std::shared_ptr<const Sequence> sequence() const;
    void forgetSequence();

    mutable std::mutex sequenceMutex_;
    mutable std::shared_ptr<const Sequence> sequence_; // null until scanned for the current path
};

} // namespace Effect
