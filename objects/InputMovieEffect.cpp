/*
 * Turns an object's time on the timeline into a position in a media file or scene, and adjusts
 * object length and play range when the file, the speed or an edge changes. Reading goes from
 * getPositionAt, or from a moving position item, through applyLoop to the picture and sound
 * positions; the multi-track class passes the latter to the audio and waveform caches. File events
 * enter at handleFileEvent and are worked out in media seconds, then converted to frames. Both
 * paths share media_, which mediaState only copies, so openMedia has to run first where a current
 * length or track count matters.
 */
#include "objects/InputMovieEffect.h"

#include "core/FileName.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "effect/MovementBase.h"
#include "effect/ObjectFrame.h"
#include "media/CacheBuffers.h"
#include "objects/PlayRange.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderObject.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"
#include "timeline/UndoItems.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <string_view>

namespace Effect {

namespace {

// Speeds at or below this size make no length.
constexpr double kSlowestFitSpeed = 0.09999989718198776;

const char16_t kUnsupportedFile[] = u"このファイルには対応していません";

bool hasMovement(const EffectItemNumber& item, std::u16string_view name) {
    return std::u16string_view(item.movement->name()) == name;
}

bool isNoMove(const EffectItemNumber& item) {
    return hasMovement(item, u"移動無し");
}

bool isPlayRange(const EffectItemNumber& item) {
    return hasMovement(item, u"再生範囲");
}

// The clamp comes before the cast because a double beyond int32_t has no defined conversion. It
// also keeps an object at least one frame long: 0.2 frames give 1, 2.5 give 3.
int32_t frameCount(double frames) {
    return static_cast<int32_t>(std::clamp(std::round(frames), 1.0, double(INT32_MAX)));
}

double secondsPerFrame(const Edit::Scene& scene) {
    return double(scene.videoScale) / scene.videoRate;
}

// Seconds counted in samples for the audio kind and in frames otherwise: 300 frames at 30000/1001
// make 10.01. A rate of zero or less yields 0 instead of a division by zero.
double mediaLength(const Plugin::MediaInfo& info, int32_t openKind) {
    if (openKind == Plugin::InputService::kAudio)
        return info.sampleRate > 0 ? double(info.audioSamples) / info.sampleRate : 0.0;
    return info.videoRate > 0 ? double(info.frameCount) * info.videoScale / info.videoRate : 0.0;
}

// A format outside the list gives an empty string, never null, so the result can go straight into
// a %s. openFile tests 107 and 13 as well, so the two places have to agree.
const char16_t* videoFormatName(uint32_t format) {
    switch (format) {
    case 10:
        return u"RGBA64bit(HF64)";
    case 11:
        return u"RGBA64bit(PA64)";
    case 13:
        return u"YC48";
    case 87:
        return u"RGB32bit";
    case 88:
        return u"RGB24bit";
    case 107:
        return u"YUY2";
    default:
        return u"";
    }
}

const char16_t* sampleFormatName(int32_t format) {
    return format == 1 ? u"PCM" : format == 3 ? u"PCM(float)" : u"";
}

std::shared_ptr<Edit::Scene> findScene(int32_t id) {
    Edit::EditService* edit = Edit::EditService::instance();
    return edit && id != 0 ? edit->project.findScene(id) : nullptr;
}

// Leaves layoutObjects alone: an operation that changes an object's length sets that flag itself.
void refreshPanes(Edit::UpdateSection& scope) {
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
}

} // namespace

// Has to run before the other methods, which use the position and speed items without a null
// check.
void InputMovieEffect::initialize(const InputMovieItems& items) {
    assert(items.position && items.speed && (items.file || items.scene));
    items_ = items;
    usePlayRange(*items_.position);
    // Captures nothing and looks the service up at each call, so it depends neither on this object
    // nor on a service existing at construction.
    items_.position->extraMovements = [](std::vector<MovementDefine*>& list) {
        if (EffectService* service = EffectService::instance())
            list.push_back(&service->findMovementDefine(u"再生範囲"));
    };
}

// Hands out a copy of what the last opening recorded and opens nothing itself, so the caller can
// read several fields that belong together without holding the lock.
InputMedia InputMovieEffect::mediaState() const {
    std::lock_guard lock(mediaMutex_);
    return media_;
}

// Only the generation is reset; the old length and flags stay readable until the next openMedia
// replaces them.
void InputMovieEffect::forgetMedia() {
    std::lock_guard lock(mediaMutex_);
    media_.generation = 0;
}

bool InputMovieEffect::openMedia() const {
    InputMedia media;
    std::u16string path;
    {
        std::lock_guard lock(mediaMutex_);
        // A scene is measured again on each call, since its length can change without the media
        // generation moving; no file is opened, so the lock may stay held.
        if (items_.scene)
            return openScene(media_);
        // The record counts only while both the generation and the path match. A failed file also
        // matches, and its cleared flags make the answer false without another attempt.
        if (media_.generation == Cache::mediaGeneration().load() && openedPath_ == items_.file->path)
            return items_.openKind == Plugin::InputService::kAudio ? media_.hasAudio : media_.hasVideo;
        media = media_;
        path = items_.file->path;
    }
    // Opened without the lock: the UI thread reads the media state while it paints the timeline, and an
    // open may take long.
    const bool opened = openFile(media, path);
    // State and path are stored under one lock, so that no thread can pair one file's length with
    // another file's path.
    std::lock_guard lock(mediaMutex_);
    media_ = media;
    openedPath_ = path;
    return opened;
}

// Expects the caller to hold mediaMutex_ when it passes media_, as openMedia does. The rates are
// checked first because both are divisors below.
bool InputMovieEffect::openScene(InputMedia& media) const {
    media.generation = Cache::mediaGeneration().load();
    const std::shared_ptr<Edit::Scene> scene = findScene(items_.scene->value);
    if (!scene || scene->videoRate <= 0 || scene->videoScale <= 0) {
        media.total = media.fps = 0;
        return false;
    }
    // lastFrame is an index, hence the added one: a last frame of 299 at 30 frames per second
    // gives 10 seconds.
    media.total = (double(scene->lastFrame) + 1) * secondsPerFrame(*scene);
    media.fps = double(scene->videoRate) / scene->videoScale;
    media.hasVideo = media.hasAudio = true;
    media.trackCount = 0;
    return media.total != 0;
}

// Works on the caller's copy, without the lock. The generation is taken before the reader is
// asked, so a change during the open leaves an older number behind and the next openMedia opens
// again.
bool InputMovieEffect::openFile(InputMedia& media, const std::u16string& path) const {
    // A file that does not open is not tried again until the generation moves or the file changes.
    media.generation = Cache::mediaGeneration().load();
    auto* input = System::findService<Plugin::InputService>();
    const std::shared_ptr<Plugin::InputFile> file =
        input && !path.empty() ? input->getInputFile(path, items_.openKind) : nullptr;
    // Clearing the flags is what lets openMedia answer false from the record later; the length and
    // track count keep their former values.
    if (!file) {
        media.hasVideo = media.hasAudio = media.isYUY2 = media.isYC48 = false;
        return false;
    }
    const Plugin::MediaInfo& info = file->mediaInfo();
    media.hasVideo = (info.flags & Plugin::MediaInfo::kHasVideo) != 0;
    media.hasAudio = (info.flags & Plugin::MediaInfo::kHasAudio) != 0;
    media.isYUY2 = media.hasVideo && info.videoFormat == 107;
    media.isYC48 = media.hasVideo && info.videoFormat == 13;
    media.trackCount = 0;
    // For video the longer of the two track lists counts: one video track and three audio tracks
    // give 3. Other kinds count audio tracks alone.
    if (info.flags & Plugin::MediaInfo::kMultiTrack)
        media.trackCount = items_.openKind == Plugin::InputService::kVideo
                               ? std::max(info.videoTracks, info.audioTracks)
                               : info.audioTracks;
    media.total = mediaLength(info, items_.openKind);
    const bool video = items_.openKind == Plugin::InputService::kVideo && info.videoRate > 0;
    media.fps = video ? double(info.videoRate) / info.videoScale : 0.0;
    return true;
}

// True when the position comes from elapsed time and speed through getPositionAt; with any other
// movement the position item gives the media time itself.
bool InputMovieEffect::positionFollowsTime() const {
    return isNoMove(*items_.position) || isPlayRange(*items_.position);
}

// The speed at the first point decides for the whole object, even if later sections have another
// sign.
bool InputMovieEffect::reversesRange() const {
    return items_.speed->valueAt(0) < 0 && positionFollowsTime();
}

InputMovieEffect::Range InputMovieEffect::getPlayRange() const {
    const double total = mediaState().total;
    if (!isPlayRange(*items_.position))
        return {0.0, total};
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const double start = std::clamp(items_.position->valueAt(0), 0.0, std::max(total, 0.0));
    // With a single value the range's end is that value too.
    const double end = items_.position->valueAt(1);
    // An end outside 0 to total means the media's end, and one before the start makes an empty
    // range. With a total of 10, values 3 and 0 give 3 to 10, 3 and 7 give 3 to 7, and 7 and 3
    // give 7 to 7.
    return {start, end > 0 && end <= total ? std::max(end, start) : total};
}

// The result is neither looped nor limited to the range, so it may be negative or beyond the
// total; followRangeChange relies on that. Time is in scene frames, on the same scale as
// layout.start.
double InputMovieEffect::getPositionAt(const Edit::Scene& scene, const ObjectFrames& layout,
                                       double time) const {
    const double frameSeconds = secondsPerFrame(scene);
    const EffectItemNumber& speed = *items_.speed;
    double position = items_.position->valueAt(0);
    if (isNoMove(speed))
        return position + (time - layout.start) * frameSeconds * speed.valueAt(0) / 100;
    // Each section runs at the speed of its first point.
    const auto local = static_cast<int64_t>(std::trunc(time)) - layout.start;
    int32_t section = 0;
    int32_t sectionStart = 0;
    // Adds up the finished sections and stops at the first point still ahead, so the points must
    // ascend. At 30 frames per second with a point at 30 and speeds 100 and 200, frame 45 adds 1
    // second here and 15 frames at double speed, another second, below.
    for (const int32_t offset : layout.sectionPoints) {
        if (offset > local)
            break;
        position += (offset - sectionStart) * frameSeconds * speed.valueAt(section) / 100;
        sectionStart = offset;
        ++section;
    }
    // Uses the untruncated time, so a fraction of a frame still counts; truncation above only
    // picks the section.
    return position + (time - (layout.start + sectionStart)) * frameSeconds * speed.valueAt(section) / 100;
}

double InputMovieEffect::applyLoop(double position, Range range) const {
    const auto [start, end] = range;
    const bool reverse = reversesRange();
    if (items_.loop && items_.loop->value) {
        const double length = end - start;
        // An empty range would make fmod divide by zero and return NaN.
        if (length <= 0)
            return start;
        // fmod keeps the sign of its first operand, so both branches move the remainder to the
        // wanted side. In a range of 2 to 10, forward position 13 becomes 5 and -1 becomes 7. In
        // reverse the result stays between start minus length and start, and the length added at
        // the end brings it into the range.
        double r = std::fmod(position - start, length);
        if (reverse) {
            position = r > 0 ? r - length + start : r + start;
        } else {
            if (r < 0)
                r += length;
            position = r + start;
        }
    }
    // Reverse play starts at the range's end.
    return reverse ? position + (end - start) : position;
}

// The speed plays no part when the position item moves by itself; looping applies in both cases.
double InputMovieEffect::playPosition(const Edit::ObjectFrame& render) const {
    double position = 0;
    if (positionFollowsTime()) {
        assert(render.scene);
        position = getPositionAt(*render.scene, render.objectFrames, render.playOffset + render.time);
    } else {
        position = static_cast<float>(items_.position->getValue(render));
    }
    return applyLoop(position, getPlayRange());
}

// Outside the range the picture holds at the nearer limit, whereas getAudioPosition reports that
// there is no sound.
double InputMovieEffect::getVideoPosition(const Edit::ObjectFrame& render) const {
    const double position = playPosition(render);
    const auto [start, end] = getPlayRange();
    // Below a scene change the picture plays on past the range's end.
    const double upper = render.playOffset > 0 && positionFollowsTime() ? mediaState().total : end;
    if (position > upper)
        return upper;
    return position < start ? start : position;
}

// The end is excluded here, unlike for video. The value total + 1 lies beyond any valid position,
// so callers can recognise silence by comparing with the total.
double InputMovieEffect::getAudioPosition(const Edit::ObjectFrame& render) const {
    const double position = playPosition(render);
    const auto [start, end] = getPlayRange();
    return start <= position && position < end ? position : mediaState().total + 1;
}

// Gives a factor, 1.0 for 100 percent, taken from the section being rendered.
double InputMovieEffect::getAudioSpeed(const Edit::ObjectFrame& render) const {
    const int32_t k = render.section.index;
    const double speed = items_.speed->valueAt(k) * 0.01;
    // A moving position plays backwards while it decreases.
    if (!positionFollowsTime() && items_.position->valueAt(k + 1) < items_.position->valueAt(k))
        return -speed;
    return speed;
}

// Media seconds played since the object's start if the current section's speed had applied
// throughout. fileAudioTime subtracts it, which at a constant forward speed leaves the same file
// time for the whole object.
double InputMovieEffect::getAudioOffset(const Edit::ObjectFrame& render) const {
    assert(render.scene);
    const double speed = std::abs(items_.speed->valueAt(render.section.index) * 0.01);
    return speed * (render.time - render.objectFrames.start) * secondsPerFrame(*render.scene);
}

bool InputMovieEffect::canFit(const EffectEventRecord& record, bool needsNoSections) {
    if (!record.scope || !record.scope->scene || !record.object)
        return false;
    // A length can be computed only when time drives the position, the speed is constant and
    // nothing loops.
    if (!positionFollowsTime() || !isNoMove(*items_.speed) || (items_.loop && items_.loop->value))
        return false;
    if (needsNoSections && record.object->sectionPointCount() > 0)
        return false;
    // Comes last because it may open a file; once it succeeds, the callers can read a current
    // total from mediaState.
    return openMedia();
}

// A fixed position starts at its own value, where getPlayRange would say 0: position 4 in 10
// seconds of media gives 4 to 10.
InputMovieEffect::Range InputMovieEffect::fitRange() const {
    const Range range = getPlayRange();
    return {isNoMove(*items_.position) ? items_.position->valueAt(0) : range.first, range.second};
}

bool InputMovieEffect::fitObjectLength(EffectEventRecord& record, bool reset) {
    if (!canFit(record, true))
        return false;
    auto [from, to] = fitRange();
    // A reset discards the chosen range, so the items are rewritten to cover the whole media and
    // the length is computed from the same values.
    if (reset) {
        const double total = mediaState().total;
        items_.position->storeValue(0, 0);
        if (isPlayRange(*items_.position))
            items_.position->storeValue(std::max(total, 0.0), 1);
        from = 0;
        to = total;
    }
    const double speed = items_.speed->valueAt(0) * 0.01;
    // Guards the division below against zero and tiny speeds: 10 percent is 0.1 and passes, 9.99
    // percent is 0.0999 and stops.
    if (std::abs(speed) <= kSlowestFitSpeed)
        return false;
    Edit::Scene& scene = *record.scope->scene;
    // Ten seconds at 50 percent take 20 seconds, or 600 frames at 30 frames per second. The
    // absolute value covers reverse play.
    const int32_t frames = frameCount(std::abs((to - from) / speed) / secondsPerFrame(scene));
    const Edit::Object& object = *record.object;
    // Without a reset the object is only ever shortened.
    if (!reset && frames >= object.end - object.start + 1)
        return false;
    const Edit::ObjectHandle& found = scene.getLayer(object.layer).findObject(object.start);
    if (!found)
        return false;
    const bool edgeMoved =
        record.kind == EffectEventRecord::kStartMoved || record.kind == EffectEventRecord::kEndMoved;
    // A set file gets neither an undo entry nor refresh flags here, and a moved edge gets the
    // flags alone.
    if (record.kind != EffectEventRecord::kFileSet) {
        if (!edgeMoved)
            Edit::CommandSupport::joinRecord(*record.scope).add<Edit::ObjectUndoUpdate>(found);
        record.scope->layoutObjects = true;
        refreshPanes(*record.scope);
    }
    Edit::LayerObjectManager::setObjectLength(scene, found, frames,
                                              record.kind == EffectEventRecord::kStartMoved);
    return true;
}

// Unlike fitObjectLength without a reset, this may also lengthen the object. A range of 8 seconds
// at 200 percent becomes 120 frames at 30 frames per second.
bool InputMovieEffect::fitObjectLengthToSpeed(EffectEventRecord& record) {
    if (!canFit(record, true))
        return false;
    const double speed = items_.speed->valueAt(0) * 0.01;
    if (std::abs(speed) <= kSlowestFitSpeed)
        return false;
    const auto [start, end] = getPlayRange();
    Edit::Scene& scene = *record.scope->scene;
    const int32_t frames = frameCount(std::abs((end - start) / speed) / secondsPerFrame(scene));
    const Edit::ObjectHandle& found = scene.getLayer(record.object->layer).findObject(record.object->start);
    if (!found)
        return false;
    Edit::CommandSupport::joinRecord(*record.scope).add<Edit::ObjectUndoUpdate>(found);
    record.scope->layoutObjects = true;
    refreshPanes(*record.scope);
    Edit::LayerObjectManager::setObjectLength(scene, found, frames, false);
    return true;
}

// Translates moved object edges into media seconds by asking getPositionAt, with the layout from
// before the change, what played at the new edges. Section points are allowed because the object's
// length is not computed from the speed here.
bool InputMovieEffect::followRangeChange(EffectEventRecord& record) {
    if (!canFit(record, false))
        return false;
    const bool edgeMoved =
        record.kind == EffectEventRecord::kStartMoved || record.kind == EffectEventRecord::kEndMoved;
    Edit::EditService* edit = Edit::EditService::instance();
    // With this option set, dragging an edge leaves a play range as it is; a split still adjusts
    // it.
    if (edgeMoved && isPlayRange(*items_.position) && edit && edit->options.fixedMovieTimeRange != 0)
        return false;
    const Edit::Object& object = *record.object;
    ObjectFrames old = object.frames();
    // Rebuilds the former layout: a split takes it from splitObject, and a moved edge puts back
    // the one frame number that changed.
    if (record.kind == EffectEventRecord::kSplit) {
        if (!record.splitObject)
            return false;
        old = record.splitObject->frames();
    } else if (record.kind == EffectEventRecord::kStartMoved) {
        old.start = record.oldEdge;
    } else if (record.kind == EffectEventRecord::kEndMoved) {
        old.end = record.oldEdge;
    }
    const Edit::Scene& scene = *record.scope->scene;
    auto [from, to] = fitRange();
    // The range's length before either end moves: a reverse range keeps its end where its start was.
    const double length = to - from;
    // The object's end is its last frame, so playing stops at end + 1. At 100 percent and 30
    // frames per second, a range of 2 to 10 on frames 0 to 239 cut to end at 119 gives 2 + 120 /
    // 30 = 6 as the new end.
    if (items_.speed->valueAt(0) >= 0) {
        if (object.start != old.start)
            from = getPositionAt(scene, old, object.start);
        if (object.end != old.end)
            to = getPositionAt(scene, old, object.end + 1.0);
    } else {
        // In reverse the object's end sets the range's start. The same cut at -100 percent gives 2
        // - 4 = -2, and adding the length of 8 gives 6, so 10 down to 6 still plays.
        if (object.end != old.end)
            from = getPositionAt(scene, old, object.end + 1.0) + length;
        if (object.start != old.start)
            to = getPositionAt(scene, old, object.start) + length;
    }
    if (record.kind != EffectEventRecord::kSplit && record.firstEffect)
        Edit::CommandSupport::joinRecord(*record.scope).add<EffectUndoUpdate>(record.firstEffect);
    refreshPanes(*record.scope);
    const double total = mediaState().total;
    const double newStart = from > total ? total : std::max(from, 0.0);
    items_.position->storeValue(newStart, 0);
    // The end may not fall before the new start. A fixed position has no end to store.
    if (isPlayRange(*items_.position))
        items_.position->storeValue(to > total ? total : std::max(to, newStart), 1);
    // Runs after the new values are stored, because it reads them back through fitRange; it
    // shortens an object dragged out beyond the media that is left.
    if (edgeMoved)
        fitObjectLength(record, false);
    return true;
}

// Forgetting first makes the fit open the file anew even if the path is unchanged. The result is
// true whether or not a length could be fitted.
bool InputMovieEffect::setFile(EffectEventRecord& record, const std::u16string& path) {
    forgetMedia();
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    items_.file->setFilePath(expanded);
    fitObjectLength(record, true);
    return true;
}

bool InputMovieEffect::checkFile(EffectEventRecord& record) {
    forgetMedia();
    if (items_.file->path.empty())
        return false;
    if (openMedia()) {
        fitObjectLength(record, true);
        return true;
    }
    // The path is dropped so that the item does not keep a file that cannot be opened.
    items_.file->path.clear();
    if (auto* dialogs = System::findService<Edit::EditDialogs>())
        dialogs->postError(kUnsupportedFile);
    return false;
}

// Asks the reader directly and leaves media_ untouched. A file that no reader opens still yields
// its bare path.
std::optional<std::u16string> InputMovieEffect::informationText() {
    if (items_.scene) {
        const std::shared_ptr<Edit::Scene> scene = findScene(items_.scene->value);
        return scene ? std::optional(scene->getInformationText()) : std::nullopt;
    }
    const std::u16string& path = items_.file->path;
    if (path.empty())
        return std::nullopt;
    auto* input = System::findService<Plugin::InputService>();
    const std::shared_ptr<Plugin::InputFile> file =
        input ? input->getInputFile(path, items_.openKind) : nullptr;
    if (!file)
        return path;
    const Plugin::MediaInfo& info = file->mediaInfo();
    std::u16string text =
        System::String::format(u"%s\nTotalTime: %s\n", path.c_str(),
                               System::String::formatTime(mediaLength(info, items_.openKind)).c_str());
    if (info.flags & Plugin::MediaInfo::kHasVideo) {
        const double fps = info.videoScale > 0 ? double(info.videoRate) / info.videoScale : 0.0;
        text += System::String::format(u"Video: %d x %d / %sfps / %s\n", info.width, info.height,
                                       System::toShortDecimalString(fps).c_str(),
                                       videoFormatName(info.videoFormat));
    }
    if (info.flags & Plugin::MediaInfo::kHasAudio)
        text += System::String::format(u"Audio: %skhz / %dch / %s%dbit\n",
                                       System::toShortDecimalString(info.sampleRate / 1000.0).c_str(),
                                       info.channels, sampleFormatName(info.audioFormat), info.bitsPerSample);
    return text + u"Plugin: " + file->readerName();
}

bool InputMovieEffect::handleFileEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kItemChanged:
        // The speed has to be told apart first, because checkFile resets the position and fits the
        // whole media.
        return record.item == items_.speed ? fitObjectLengthToSpeed(record) : checkFile(record);
    case EffectEventRecord::kFileSet:
        return setFile(record, record.path);
    case EffectEventRecord::kSplit:
    case EffectEventRecord::kStartMoved:
    case EffectEventRecord::kEndMoved:
        return followRangeChange(record);
    case EffectEventRecord::kToolTip:
        return showInformation();
    default:
        return false;
    }
}

// The result says whether there was text to show, even if no tooltip service exists.
bool InputMovieEffect::showInformation() {
    const std::optional<std::u16string> text = informationText();
    if (!text)
        return false;
    if (auto* tip = System::findService<Edit::ToolTip>())
        tip->showToolTip(*text);
    return true;
}

// Keeps a pointer to the track item, which therefore has to outlive this object.
void InputMultiTrackMovieEffect::initialize(const InputMovieItems& items, EffectItemInteger& track) {
    InputMovieEffect::initialize(items);
    trackItem_ = &track;
}

// Opening comes first so that the flags and total read afterwards are current.
std::optional<double> InputMultiTrackMovieEffect::fileAudioTime(Render::RenderObject& render) const {
    if (!openMedia() || !mediaState().hasAudio)
        return std::nullopt;
    const double position = getAudioPosition(render);
    if (position >= mediaState().total)
        return std::nullopt;
    return position - getAudioOffset(render);
}

Media::AudioBufferPtr InputMultiTrackMovieEffect::readFileAudio(Render::RenderObject& render) const {
    Cache::CacheService* caches = Cache::CacheService::instance();
    const std::optional<double> time = fileAudioTime(render);
    if (!caches || !time)
        return nullptr;
    return caches->audioCache().getAudio(movieItems().file->path, readTrack(),
                                         {static_cast<uint64_t>(render.samplePosition), render.sampleRate},
                                         render.sampleCount, *time, getAudioSpeed(render));
}

// Has to pass the same arguments as readFileAudio, or the blocks loaded ahead would not be the
// ones read later.
void InputMultiTrackMovieEffect::preloadFileAudio(Render::RenderObject& render) const {
    Cache::CacheService* caches = Cache::CacheService::instance();
    const std::optional<double> time = fileAudioTime(render);
    if (!caches || !time)
        return;
    caches->audioCache().preloadAudio(movieItems().file->path, readTrack(),
                                      {static_cast<uint64_t>(render.samplePosition), render.sampleRate},
                                      render.sampleCount, *time, getAudioSpeed(render));
}

std::shared_ptr<Media::WaveformBuffer> InputMultiTrackMovieEffect::fileWaveform() const {
    Cache::CacheService* caches = Cache::CacheService::instance();
    if (!caches || !openMedia() || !mediaState().hasAudio)
        return nullptr;
    return caches->waveformCache().getWaveform(movieItems().file->path, readTrack());
}

// Does not test for the play range: outside it the result is (total + 1) times the pairs per
// block, past the media's end.
float InputMultiTrackMovieEffect::fileWaveformPosition(Render::RenderObject& render) const {
    return static_cast<float>(getAudioPosition(render) * Media::WaveformBuffer::kPairsPerBlock);
}

// The item may still hold a number from a file with more tracks: 5 with three tracks reads track
// 2.
int32_t InputMultiTrackMovieEffect::readTrack() const {
    const int32_t count = mediaState().trackCount;
    return count <= 1 ? 0 : std::clamp(trackItem_->value, 0, count - 1);
}

// The maximum is an index, so three tracks allow 0 to 2; otherwise the row is hidden with a
// maximum of 0.
void InputMultiTrackMovieEffect::updateTrackItem() {
    const bool several = openMedia() && mediaState().trackCount > 1;
    trackItem_->maximum = several ? mediaState().trackCount - 1 : 0;
    trackItem_->visible = several;
}

bool InputMultiTrackMovieEffect::changeTrack() {
    forgetMedia();
    if (movieItems().file->path.empty())
        return false;
    return openMedia();
}

} // namespace Effect
