#pragma once

#include "effect/EffectBase.h"
#include "effect/FrameworkHost.h"
#include "effect/SectionPosition.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Media {
struct WaveformBuffer;
}
namespace Render {
struct RenderObject;
}
namespace Edit {
class Scene;
struct ObjectFrame;
} // namespace Edit

// The play-position logic of the time-based inputs: movie, audio, scene and waveform objects.
namespace Effect {

class EffectItemCheck;
class EffectItemFile;
class EffectItemInteger;
class EffectItemNumber;
class EffectItemScene;

// What the media of an input offers, as its last opening found it.
struct InputMedia {
    double total = 0.0; // seconds
    double fps = 0.0;   // only when the owner opens video
    int32_t trackCount = 0;
    uint32_t generation = 0; // copy of the media generation; 0 forces a reopen
    bool hasVideo = false;
    bool hasAudio = false;
    bool isYUY2 = false;
    bool isYC48 = false;
};

// The owner's items that the position logic reads; file and scene are exclusive, loop may be missing.
struct InputMovieItems {
    EffectItemNumber* position = nullptr;
    EffectItemNumber* speed = nullptr;
    EffectItemFile* file = nullptr;
    EffectItemScene* scene = nullptr;
    EffectItemCheck* loop = nullptr;
    int32_t openKind = 1; // 1 video, 2 audio
};

// Mix-in without virtual operations. Items belong to the UI thread (edited inside update scopes, read by
// the render threads under the shared edit lock); the media state is opened from the render threads and
// the UI thread alike, so mediaMutex_ guards media_.
class InputMovieEffect {
public:
    using Range = std::pair<double, double>; // start and end in seconds of the media

    // The media state after bringing it up to date.
    InputMedia mediaState() const;
    bool openMedia() const;
    Range getPlayRange() const;
    double getPositionAt(const Edit::Scene& scene, const ObjectFrames& layout, double time) const;
    double applyLoop(double position, Range range) const;
    double getVideoPosition(const Edit::ObjectFrame& render) const;
    // total + 1 outside the play range.
    double getAudioPosition(const Edit::ObjectFrame& render) const;
    double getAudioSpeed(const Edit::ObjectFrame& render) const;
    double getAudioOffset(const Edit::ObjectFrame& render) const;

    bool fitObjectLength(EffectEventRecord& record, bool reset);
    bool fitObjectLengthToSpeed(EffectEventRecord& record);
    bool followRangeChange(EffectEventRecord& record);
    bool setFile(EffectEventRecord& record, const std::u16string& path);
    bool checkFile(EffectEventRecord& record);
    // The events of an object reading one file: a speed change fits the length, another item change
    // checks the file, a dropped file is set, range changes follow, a tooltip shows the information.
    bool handleFileEvent(EffectEventRecord& record);
    // The information tooltip; false for a file owner without a path.
    bool showInformation();
    // Its text: the scene's, or the path and what the reader tells of the file; none without a path.
    std::optional<std::u16string> informationText();
    // The next opening reads the media again.
    void forgetMedia();

protected:
    // At the end of the owner's constructor: the position takes the play-range movement, and its movement
    // menu offers it.
    void initialize(const InputMovieItems& items);
    const InputMovieItems& movieItems() const { return items_; }

private:
    bool positionFollowsTime() const;
    bool reversesRange() const;
    double playPosition(const Edit::ObjectFrame& render) const;
    // The preconditions of fitting shared by the three fitting operations.
    bool canFit(const EffectEventRecord& record, bool needsNoSections);
    Range fitRange() const;
    bool openScene(InputMedia& media) const;
    bool openFile(InputMedia& media, const std::u16string& path) const;

    InputMovieItems items_;
    // The media information is a cache of what the reader tells, kept by const readers too. Never held
    // while a file opens.
    mutable std::mutex mediaMutex_;
    mutable InputMedia media_;          // guarded by mediaMutex_
    mutable std::u16string openedPath_; // guarded by mediaMutex_: the file media_ describes
};

// Adds the track choice of files with several tracks.
class InputMultiTrackMovieEffect : public InputMovieEffect {
public:
    // The track to read: 0 unless the media has several.
    int32_t readTrack() const;
    // The track row is shown and bounded when the media has several tracks.
    void updateTrackItem();
    // Kind 1 on the track item: the media opens again.
    bool changeTrack();

protected:
    void initialize(const InputMovieItems& items, EffectItemInteger& track);

    // The file's sound for the context's samples through the audio cache: null without a cache service,
    // outside the play range or for a file without sound. The preload asks for the same blocks ahead.
    Media::AudioBufferPtr readFileAudio(Render::RenderObject& render) const;
    void preloadFileAudio(Render::RenderObject& render) const;
    // The file's waveform once loaded, and where the context's moment lies on it.
    std::shared_ptr<Media::WaveformBuffer> fileWaveform() const;
    float fileWaveformPosition(Render::RenderObject& render) const;

private:
    // Whether the file opens with sound and the context's moment lies in the play range; the file time then.
    std::optional<double> fileAudioTime(Render::RenderObject& render) const;

    EffectItemInteger* trackItem_ = nullptr;
};

} // namespace Effect
