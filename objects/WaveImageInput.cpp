/*
 * Draws the sound of a frame as a picture, either as a waveform or as a spectrum. The pre-input
 * step starts the sound early: an empty path asks the audio render worker for the scene's sound, a
 * file goes through the audio cache, and the input step collects the result by the same branch.
 * drawSound then turns the samples into a one-row texture and a constant block, which one of three
 * pixel shaders draws to a new buffer. Shaders and constant buffer sit in a resource that
 * instances share and that has to be set before the first draw.
 */
#include "objects/WaveImageInput.h"

#include "core/FileName.h"
#include "media/AudioBuffer.h"
#include "media/AudioSpectrum.h"
#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/Shader.h"
#include "media/ShaderList.h"
#include "render/CacheAudio.h"
#include "render/CacheService.h"
#include "render/FrameSampleRange.h"
#include "render/InputService.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoItems.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Effect {

namespace {

// At most this many values reach the shader.
constexpr size_t kMaxValues = 8000;
constexpr float kWaveGain = 0.01f * 0.25f;
constexpr float kSpectrumGain = 0.01f * 0.00012207031f;

// The block "constant0" of the three shaders.
struct WaveConstants {
    std::array<float, 4> color;
    std::array<int32_t, 2> size;
    std::array<int32_t, 2> res;
    std::array<float, 2> pad;
    float vol;
    float unused;
};
// Field order and sizes have to match the shaders' block: 16 + 8 + 8 + 8 + 4 + 4 = 48 bytes, a
// multiple of 16 as Direct3D asks of constant buffers.
static_assert(sizeof(WaveConstants) == 48);

int32_t roundHalfAway(double value) {
    return static_cast<int32_t>(std::round(value));
}

// The frame's sound as one channel: a stereo buffer becomes left + right.
std::vector<float> monoValues(const Media::AudioBuffer& sound) {
    // Samples past the limit are dropped, not averaged. The sum of two channels is not halved, so
    // equal channels come out twice as high as one alone; with a channel count other than two the
    // first channel is used.
    std::vector<float> values(std::min<size_t>(sound.samples(), kMaxValues));
    const float* left = sound.getChannel(0);
    const float* right = sound.channels() == 2 ? sound.getChannel(1) : nullptr;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = right ? left[i] + right[i] : left[i];
    return values;
}

// The values as a one-row texture of 32-bit floats; an empty list is one silent texel.
std::unique_ptr<Media::ResourceBuffer> valueTexture(std::vector<float> values) {
    if (values.empty())
        values.assign(1, 0.0f);
    auto texture =
        Media::ResourceBuffer::makeUnique(static_cast<uint32_t>(values.size()), 1, Media::Dxgi::R32_FLOAT);
    texture->createTexture2D(values.data(), static_cast<uint32_t>(values.size() * sizeof(float)));
    texture->createShaderResourceView();
    return texture;
}

Edit::ObjectHandle focusedObject() {
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return nullptr;
    return edit->currentScene()->focusObject;
}

} // namespace

struct WaveImageInput::CommonResource {
    CommonResource() {
        wave.loadFromMemory(Shader::builtinShader("waveImageWave"));
        spectrum.loadFromMemory(Shader::builtinShader("waveImageSpectrum"));
        mirror.loadFromMemory(Shader::builtinShader("waveImageMirror"));
        constants.create(nullptr, sizeof(WaveConstants));
    }

    Media::PixelShader wave;
    Media::PixelShader spectrum;
    Media::PixelShader mirror;
    Media::ConstantBufferCommon constants;
};

// A resolution of 0 leaves the count to drawSound, which then asks for one column or row per
// pixel. Mirror takes effect only together with spectrum.
const std::array<WavePreset, 5> WaveImageInput::kPresets = {{
    {u"Type1", 0, 0, 0, 0, false, false},
    {u"Type2", 200, 100, 50, 50, false, false},
    {u"Type3", 32, 40, 25, 25, true, false},
    {u"Type4", 0, 0, 0, 0, true, false},
    {u"Type5", 40, 40, 80, 0, true, true},
}};

WaveImageInput::WaveImageInput() {
    initialize({&position, &speed, &file, nullptr, nullptr, Plugin::InputService::kAudio});
    notifyOnEdit({&speed, &file});
    file.emptyText = u"現在のシーンの音声";
    for (EffectItemInteger* item :
         {&horizontalResolution, &verticalResolution, &horizontalSpace, &verticalSpace})
        item->zeroText = u"---";
}

void WaveImageInput::createCommonResource() {
    common_ = std::make_shared<CommonResource>();
}

// A prototype of another class makes the reference cast throw std::bad_cast. The resource is
// shared, not copied, so a write to its constant buffer reaches each instance that holds it.
void WaveImageInput::shareResource(const EffectBase& prototype) {
    common_ = dynamic_cast<const WaveImageInput&>(prototype).common_;
}

void WaveImageInput::preInputVideo(Render::RenderObject& render) {
    if (file.path.empty()) {
        // Without a worker or a scene preInput stays as it was, and inputVideo draws nothing
        // unless it finds a RenderingBuffer there.
        auto* audio = Render::RenderAudioWorker::instance();
        if (audio && render.scene)
            render.preInput = audio->requestPreInput(*render.scene, render.frame);
        return;
    }
    Cache::CacheService* caches = cacheService();
    // The order counts: mediaState is asked only after openMedia has succeeded. A position at or
    // past the total ends the step here.
    if (!caches || !openMedia() || getAudioPosition(render) >= mediaState().total)
        return;
    const Render::FrameSampleRange range = Render::getFrameSampleRange(render);
    // These arguments have to stay equal to those of getAudio in inputVideo, or the preloaded
    // stretch is not the one asked for later.
    caches->audioCache().preloadAudio(file.path, 0, {uint64_t(range.relativePosition), range.sampleRate},
                                      range.count, getAudioPosition(render) - getAudioOffset(render),
                                      getAudioSpeed(render));
}

Media::RenderBufferPtr WaveImageInput::inputVideo(Render::RenderObject& render) {
    if (file.path.empty()) {
        // The cast gives null when preInput is empty or holds another kind of work, and the frame
        // then has no picture.
        auto rendering =
            std::dynamic_pointer_cast<Render::RenderAudioWorker::RenderingBuffer>(render.preInput);
        // The wait is bounded: the audio thread may be held behind an edit waiting for our lock.
        const Media::AudioBuffer* sound = rendering ? rendering->waitFilled() : nullptr;
        return sound ? drawSound(*sound, render) : nullptr;
    }
    Cache::CacheService* caches = cacheService();
    if (!caches || !openMedia() || getAudioPosition(render) >= mediaState().total)
        return nullptr;
    const Render::FrameSampleRange range = Render::getFrameSampleRange(render);
    const std::unique_ptr<Media::AudioBuffer> sound = caches->audioCache().getAudio(
        file.path, 0, {uint64_t(range.relativePosition), range.sampleRate}, range.count,
        getAudioPosition(render) - getAudioOffset(render), getAudioSpeed(render));
    return sound ? drawSound(*sound, render) : nullptr;
}

Media::RenderBufferPtr WaveImageInput::drawSound(const Media::AudioBuffer& sound,
                                                 const Edit::ObjectFrame& frame) {
    const int32_t w = roundHalfAway(width.getValue(frame));
    const int32_t h = roundHalfAway(height.getValue(frame));
    WaveConstants block{};
    block.color = color.getValue(frame, false);
    block.size = {w, h};
    // A spacing of 0 gives 0.5, 50 gives 0.25 and 100 gives 0.
    block.pad = {float(100 - horizontalSpace.value) * 0.005f, float(100 - verticalSpace.value) * 0.005f};
    const float gain = float(volume.getValue(frame));
    std::vector<float> values;
    Media::PixelShader* shader = nullptr;
    if (spectrum.value) {
        const int32_t columns = horizontalResolution.value;
        // A count outside 1 to w falls back to one per pixel: with w 640, 40 stays 40, while 0 and
        // 700 both give 640.
        const int32_t bands = columns >= 1 && columns <= w ? columns : w;
        values = sound.samples() > 0 ? Media::AudioSpectrum::spectrum(sound, bands)
                                     : std::vector<float>(std::min(bands, 1024), 0.0f);
        values.resize(std::min(values.size(), kMaxValues));
        const int32_t rows = verticalResolution.value;
        // Columns follow the number of values really returned, not the bands asked for; the
        // minimum of 1 matches the single texel valueTexture makes of an empty list.
        block.res = {int32_t(std::max<size_t>(values.size(), 1)), rows >= 1 && rows <= h ? rows : h};
        block.vol = gain * kSpectrumGain;
        shader = mirror.value ? &common_->mirror : &common_->spectrum;
    } else {
        // A sound without samples draws as silence would across the picture.
        values = sound.samples() > 0 ? monoValues(sound) : std::vector<float>(size_t(w), 0.0f);
        // Automatic columns are one a pixel, those past the samples silent; columns asked for are at
        // most one a sample.
        const auto count = int32_t(values.size());
        // With 735 values and w 1920, asking for 0 gives 1920 columns, 200 gives 200 and 1000
        // gives 735. Unlike in the spectrum, too large a count is cut down rather than replaced by
        // w.
        const int32_t asked = horizontalResolution.value;
        const int32_t columns = asked <= 0 ? w : std::min(asked, count);
        const int32_t rows = verticalResolution.value;
        block.res = {columns, rows < 1 || rows > h ? h : rows};
        block.vol = gain * kWaveGain;
        shader = &common_->wave;
    }
    // The values are moved away here, so their count has to be in block.res before this step.
    const std::unique_ptr<Media::ResourceBuffer> texture = valueTexture(std::move(values));
    auto picture = std::make_unique<Media::RenderBuffer>();
    picture->format = Media::Direct3DService::Get().pixelFormat;
    picture->createTexture2D(uint32_t(w), uint32_t(h));
    // The block is the class's: another frame's lane could write it between this write and the draw.
    const Media::Direct3DService::DrawScope scope;
    common_->constants.update(&block);
    shader->drawToRenderBufferWithConstants(*picture, *texture, common_->constants.buffer);
    return picture;
}

std::u16string WaveImageInput::getDisplayName() const {
    return file.path.empty() ? EffectBase::getDisplayName() : System::FileName::getName(file.path);
}

bool WaveImageInput::handleEvent(EffectEventRecord& record) {
    return handleFileEvent(record);
}

bool WaveImageInput::acceptFile(const EffectEventRecord& record) {
    auto* input = System::findService<Plugin::InputService>();
    return input && input->getInputFile(record.path, Plugin::InputService::kAudio) != nullptr;
}

void WaveImageInput::refreshFileControl(Component::EffectSetting& block) {
    if (auto* binding = System::findService<FileRowBinding>())
        binding->bindToolTip(block, *this, file);
    if (auto* rows = System::findService<WaveRowBinding>())
        rows->bindPresetButton(block, *this);
}

bool WaveImageInput::choosePreset(size_t index) {
    const Edit::ObjectHandle focused = focusedObject();
    Edit::EditService* edit = Edit::EditService::instance();
    if (index >= kPresets.size() || !focused || !edit)
        return false;
    // The search by address finds the shared pointer the undo entry needs, and also refuses an
    // effect that is not on the focused object.
    const auto self =
        std::find_if(focused->effects.begin(), focused->effects.end(),
                     [this](const std::shared_ptr<EffectBase>& effect) { return effect.get() == this; });
    if (self == focused->effects.end())
        return false;
    const WavePreset& chosen = kPresets[index];
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
    // The undo entry is added before the six values change, while the effect still holds its old
    // state; scope.end closes the edit after the last of them.
    Edit::CommandSupport::beginRecord(scope).add<EffectUndoUpdate>(*self);
    horizontalResolution.value = chosen.columns;
    verticalResolution.value = chosen.rows;
    horizontalSpace.value = chosen.columnSpace;
    verticalSpace.value = chosen.rowSpace;
    spectrum.value = chosen.spectrum;
    mirror.value = chosen.mirror;
    scope.end();
    return true;
}

} // namespace Effect
