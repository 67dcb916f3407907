/*
 * Feeds a movie file's picture and sound to the renderer and keeps its setting rows in step with
 * the file. For a picture, the media is opened, the image cache is asked for the frame at the play
 * position, and the result is converted into a texture of its own with the chosen YUV options;
 * sound goes through the inherited file audio helpers. Edit events check or set the file and then
 * refresh the stored sound flag, which depends on media state that opening has filled. Frame
 * numbers and the YUV menu are worked out from that same state.
 */
#include "objects/MovieLoad.h"

#include "core/FileName.h"
#include "core/TranslateService.h"
#include "media/CacheBuffers.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ResourceConvert.h"
#include "media/YuvFormat.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"
#include "timeline/UndoItems.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

std::u16string menuText(const std::u16string& text) {
    return Translate::translateText(text);
}

// The picture in the working format, its YUV read as the object asks.
Media::RenderBufferPtr makeFrame(const Media::ImageBuffer& image, Media::YuvOption option) {
    // Starts at 0 x 0 because the size and format are read back only after the conversion; the
    // frame is then created to match them.
    Media::ResourceBuffer texture(0, 0);
    Media::ResourceConvert().convert(image, texture, option);
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->format = texture.format;
    frame->createTexture2D(texture.width, texture.height);
    // Held until the function returns, so that it covers the copy on the shared device context.
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(frame->texture, texture.texture);
    return frame;
}

bool showsPicture(const EffectBase* effect) {
    return effect && (effect->media() == kMediaVideo || effect->media() == kMediaBoth);
}

// Gives null alike for no edit service, no current scene and no focus, so callers need to test
// only the one result.
Edit::ObjectHandle focusedObject() {
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return nullptr;
    return edit->currentScene()->focusObject;
}

} // namespace

Media::RenderBufferPtr MovieLoad::inputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    if (!caches || !openMedia())
        return nullptr;
    const std::shared_ptr<Media::ImageBuffer> image =
        caches->imageCache().getVideoFrame(file.path, readTrack(), getVideoPosition(render));
    // A picture without width or height is treated like a failed read, before a texture of size
    // zero could be requested.
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    return makeFrame(*image, {yuv.matrix, yuv.range});
}

void MovieLoad::preInputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    if (!caches || !openMedia())
        return;
    // Takes the same path, track and position as inputVideo, so that what is loaded ahead is what
    // the draw will ask for.
    caches->imageCache().preloadVideoFrames(file.path, readTrack(), getVideoPosition(render));
}

Media::AudioBufferPtr MovieLoad::inputAudio(Render::RenderObject& render) {
    return readFileAudio(render);
}

void MovieLoad::preInputAudio(Render::RenderObject& render) {
    preloadFileAudio(render);
}

std::u16string MovieLoad::getDisplayName() const {
    return file.path.empty() ? EffectBase::getDisplayName() : System::FileName::getName(file.path);
}

// Kind 0 answers from the stored item without opening anything. Kind 1 asks the input service for
// the file and gives 0 when the service, the file or its audio flag is missing; unknown kinds also
// give 0.
int32_t MovieLoad::getProperty(int32_t kind) const {
    if (kind == 0)
        return file.path.empty() ? 0 : hasAudio.value;
    if (kind != 1 || file.path.empty())
        return 0;
    auto* input = System::findService<Plugin::InputService>();
    const std::shared_ptr<Plugin::InputFile> opened =
        input ? input->getInputFile(file.path, Plugin::InputService::kVideo) : nullptr;
    if (!opened || !(opened->mediaInfo().flags & Plugin::MediaInfo::kHasAudio))
        return 0;
    return opened->mediaInfo().audioTracks;
}

std::shared_ptr<Media::WaveformBuffer> MovieLoad::getWaveform() const {
    return fileWaveform();
}

float MovieLoad::getWaveformPosition(Render::RenderObject& render) const {
    return fileWaveformPosition(render);
}

void MovieLoad::updateHasAudio() {
    const InputMedia media = mediaState();
    // State from an older media generation counts as silent: if it was read at generation 4 and
    // the counter now stands at 5, the flag becomes 0 even when `hasAudio` is set. Callers that
    // need a true answer therefore open the media first.
    hasAudio.value = media.generation == Cache::mediaGeneration().load() && media.hasAudio ? 1 : 0;
}

bool MovieLoad::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kItemChanged: {
        if (record.item == &speed)
            return fitObjectLengthToSpeed(record);
        if (record.item == &track)
            return changeTrack();
        // Speed and track have returned above, so of the items registered in the constructor only
        // the file gets here, and a new file can affect the whole setting pane.
        if (record.scope)
            record.scope->rebuildSetting = record.scope->refreshTextSetting =
                record.scope->refreshTimeSetting = record.scope->refreshColorSetting = true;
        // The result is kept because the sound flag must be updated after the check but must not
        // change what is returned.
        const bool checked = checkFile(record);
        updateHasAudio();
        return checked;
    }
    case EffectEventRecord::kFileSet: {
        const bool set = setFile(record, record.path);
        // setFile only opens the file when it fits the object; the sound flag needs it open.
        openMedia();
        updateHasAudio();
        return set;
    }
    case EffectEventRecord::kSplit:
    case EffectEventRecord::kStartMoved:
    case EffectEventRecord::kEndMoved:
        return followRangeChange(record);
    case EffectEventRecord::kAudioSeparated:
        // Opening comes before the assignment, so the record's track is what stands afterwards,
        // whatever opening did to the item.
        openMedia();
        track.value = record.audioTrack;
        return false;
    case EffectEventRecord::kToolTip:
        return showInformation();
    default:
        return false;
    }
}

bool MovieLoad::acceptFile(const EffectEventRecord& record) {
    // Index 0 stands for no match, so matching filters count from 1.
    return System::FileName::findFilterIndex(file.filter, record.path) != 0;
}

void MovieLoad::refreshFileControl(Component::EffectSetting& block) {
    if (auto* rows = System::findService<MovieRowBinding>()) {
        rows->bindFrameMap(block, *this);
        // This test opens the media, so refreshing the row can cause the file to be opened.
        if (offersYuvSettings())
            rows->bindYuvButton(block, *this);
    }
    if (auto* binding = System::findService<FileRowBinding>())
        binding->bindToolTip(block, *this, file);
}

double MovieLoad::positionToFrame(double seconds, bool fromZero) const {
    const double fps = openMedia() ? mediaState().fps : 0.0;
    if (fps == 0)
        return seconds;
    // Rounding absorbs the item's step of 0.001 seconds: at 30 fps, 0.033 gives 0.99 and becomes
    // frame 1, or 2 when counting starts at one.
    return std::round(seconds * fps) + (fromZero ? 0 : 1);
}

double MovieLoad::frameToPosition(double frame, bool fromZero) const {
    const double fps = openMedia() ? mediaState().fps : 0.0;
    if (fps == 0)
        return frame;
    // Undoes positionToFrame for whole frames: frame 61 counted from one at 30 fps is 60 / 30 = 2
    // seconds.
    return (fromZero ? frame : frame - 1) / fps;
}

bool MovieLoad::offersYuvSettings() const {
    if (!openMedia())
        return false;
    const InputMedia media = mediaState();
    if (!media.hasVideo || !(media.isYUY2 || media.isYC48))
        return false;
    const Edit::ObjectHandle focused = focusedObject();
    if (!focused || focused->effects.empty())
        return false;
    // The focused object is judged by its leading effects, not by this one. An input of picture
    // and sound also needs a second effect that shows a picture; if a sound-only effect follows
    // it, no button is offered.
    const EffectBase& first = *focused->effects[0];
    if (first.kind() != kKindInput)
        return false;
    if (first.media() == kMediaVideo)
        return true;
    return first.media() == kMediaBoth && focused->effects.size() > 1 &&
           showsPicture(focused->effects[1].get());
}

YuvMenu MovieLoad::yuvMenu() const {
    YuvMenu menu;
    menu.colorSpaces.push_back({menuText(u"自動"), yuv.matrix == 0});
    const Media::YUVformat::List& list = Media::YUVformat::yuvToRgb();
    // An entry's place in the menu equals the value stored in `yuv.matrix`, as 0 is the automatic
    // entry put in first. A stored 2 therefore checks `list[1]`, the third line of the menu.
    for (size_t i = 0; i < list.size(); ++i)
        menu.colorSpaces.push_back({menuText(list[i].name), yuv.matrix == int32_t(i) + 1});
    menu.rangesEnabled = !mediaState().isYC48;
    if (menu.rangesEnabled)
        menu.ranges = {{menuText(u"Limited"), yuv.range == 0}, {menuText(u"Full"), yuv.range == 1}};
    return menu;
}

bool MovieLoad::chooseYuv(bool colorSpace, int32_t index) {
    const Edit::ObjectHandle focused = focusedObject();
    Edit::EditService* edit = Edit::EditService::instance();
    if (!focused || !edit)
        return false;
    // The undo entry below takes the shared handle from the object's list, so this effect is
    // looked up by its address.
    const auto self =
        std::find_if(focused->effects.begin(), focused->effects.end(),
                     [this](const std::shared_ptr<EffectBase>& effect) { return effect.get() == this; });
    if (self == focused->effects.end())
        return false;
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.refreshTimeSetting = scope.notifyObject = true;
    // Recorded before the assignment, while the items still hold the old choice. The index is then
    // stored unchecked, so it must be a position from yuvMenu.
    Edit::CommandSupport::beginRecord(scope).add<EffectUndoUpdate>(*self);
    (colorSpace ? yuv.matrix : yuv.range) = index;
    scope.end();
    return true;
}

} // namespace Effect
