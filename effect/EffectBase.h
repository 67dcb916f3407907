#pragma once

#include "core/IniFile.h"
#include "effect/EffectItem.h"
#include "effect/OutputView.h"
#include "media/AudioBuffer.h"
#include "media/RenderBufferPtr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Render {
struct RenderObject;
}
namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit
namespace Anchor {
struct AnchorEventRecord;
}
namespace Media {
struct WaveformBuffer;
}

namespace Effect {

class EffectDefine;
class EffectItemLayerRange;

// Effect type word: kind in the low byte, media in the high byte.
enum EffectKind : uint8_t { kKindInput = 1, kKindOutput = 2, kKindFilter = 3, kKindControl = 4 };
enum EffectMedia : uint8_t {
    kMediaNone = 0,
    kMediaVideo = 1,
    kMediaAudio = 2,
    kMediaBoth = 3,
    kMediaCameraLight = 4
};

// What an effect's event handler receives.
struct EffectEventRecord {
    enum Kind : int32_t {
        kItemChanged = 1,
        kFileSet = 2,
        kSplit = 3,
        kStartMoved = 4,
        kEndMoved = 5,
        kAudioSeparated = 6,
        kToolTip = 100
    };
    int32_t kind = 0;
    Edit::UpdateSection* scope = nullptr; // the open edit update scope, whose flags the effect may set
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<class EffectBase> firstEffect;
    EffectItem* item = nullptr;                // kind 1
    std::u16string path;                       // kind 2, and the dropped file of acceptFile
    std::shared_ptr<Edit::Object> splitObject; // kind 3
    int32_t audioTrack = 0;                    // kind 6
    int32_t oldEdge = 0;                       // kinds 4 and 5: the start or end frame before the move
};

// The base of every effect: inputs, filters, outputs and control objects. Effects of the edit model are
// created, edited and destroyed on the UI thread under the exclusive edit-model lock; the render threads
// call the processing operations concurrently under the shared lock and change no item (the effects that
// scripts apply are made on the render thread that runs the script).
class EffectBase {
public:
    virtual ~EffectBase() = default;
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // The operations in their fixed slot order.
    virtual Media::RenderBufferPtr inputVideo(Render::RenderObject& render);
    virtual void preInputVideo(Render::RenderObject& render);
    // The image stays the caller's: the render section keeps it as the previous object's picture.
    virtual void outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                             Media::RenderBuffer* image);
    virtual void drawAnchor(Render::RenderObject& render, int32_t first, int32_t second);
    virtual OutputView getOutputView(Render::RenderObject& render);
    virtual Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer);
    virtual void controlVideo(Render::RenderObject& render);
    virtual Media::AudioBufferPtr inputAudio(Render::RenderObject& render);
    virtual void preInputAudio(Render::RenderObject& render);
    virtual void outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                             Media::AudioBufferPtr audio);
    virtual Media::AudioBufferPtr filterAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer);
    virtual void controlAudio(Render::RenderObject& render);
    virtual const EffectDefine* getDefaultInputEffect() const;
    virtual std::u16string getDisplayName() const;
    virtual int32_t getProperty(int32_t kind) const;
    virtual EffectItemLayerRange& getLayerRange();
    virtual std::shared_ptr<Media::WaveformBuffer> getWaveform() const;
    virtual float getWaveformPosition(Render::RenderObject& render) const;
    virtual bool anchorEvent(Anchor::AnchorEventRecord& record);
    virtual bool handleEvent(EffectEventRecord& record);
    virtual bool acceptFile(const EffectEventRecord& record);
    virtual void initializeItems();
    virtual void updateItemState();
    virtual void refreshFileControl(Component::EffectSetting& block);
    // Every class makes a fresh instance through its own constructor; no values are copied.
    virtual std::shared_ptr<EffectBase> clone() const = 0;
    virtual void createCommonResource();
    virtual void shareResource(const EffectBase& prototype);

    // The effect's lines in a project, alias or default file: name, flags that are on, then every item.
    void saveIniSectionParameter(System::IniFile::Save& out) const;
    // Reads the flags and the items present; an item that fails is logged and the rest still read.
    void loadIniSectionParameter(const System::IniFile::SectionRef& section);
    // Copies every item value from an effect of the same definition; flags are not copied.
    void setItemData(const EffectBase& source);
    // Two instances belong to one definition exactly when they share the name pointer.
    bool isSameDefinition(const EffectBase& other) const { return name_ == other.name_; }

    uint64_t instanceId() const { return instanceId_; }
    const char16_t* name() const { return name_; }
    uint8_t kind() const { return kind_; }
    uint8_t media() const { return media_; }
    uint16_t typeWord() const { return static_cast<uint16_t>(kind_ | (media_ << 8)); }
    uint8_t usage() const { return usage_; }
    const char16_t* category() const { return category_; }
    const ItemList& items() const { return items_; }

    bool disabled = false; // "effect.disable"
    bool folded = false;   // "display.hide"
    bool locked = false;   // "display.lock"

protected:
    // Takes the next instance id; the class fills its head fields and builds its items as members.
    EffectBase(const char16_t* name, uint16_t typeWord, uint8_t usage, const char16_t* category);

    ItemList& itemList() { return items_; }

private:
    uint64_t instanceId_;
    const char16_t* name_;
    uint8_t kind_;
    uint8_t media_;
    uint8_t usage_;
    const char16_t* category_;
    ItemList items_; // not owned: members of the class, or storage the class owns
};

} // namespace Effect
