/*
 * Keeps audio blocks, 3D models and timeline waveforms in three memory caches. For audio, getAudio
 * turns a request at the output rate into an exact position in the source, then pulls one-second
 * blocks through a cursor and copies, interpolates or averages their samples, depending on how the
 * source step compares with the output rate. File blocks are loaded on a miss through the input
 * service, but scene blocks come only from renders that preloadAudio starts, so a scene must be
 * preloaded before getAudio can find its samples. Waveforms are built in the background from the
 * same cached file blocks, and an event tells the timeline when one is stored.
 */
#include "render/CacheAudio.h"

#include "core/EventService.h"
#include "media/CacheBuffers.h"
#include "render/CacheHooks.h"
#include "render/InputService.h"
#include "render/SceneAudioRenderer.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace Cache {

namespace {

// Null both when no input service is registered and when the service returns no file; callers
// treat the two alike, as a source without audio.
std::shared_ptr<Plugin::InputFile> openAudio(const std::u16string& path) {
    auto* input = System::findService<Plugin::InputService>();
    return input ? input->getInputFile(path, Plugin::InputService::kAudio) : nullptr;
}

// Walks the source samples block by block; a block is fetched only when a sample of it is read.
class SourceCursor {
public:
    using Fetch = std::function<std::shared_ptr<Media::AudioBlockBuffer>(uint64_t)>;

    SourceCursor(Fetch fetch, const AudioReadPosition& position)
        : fetch_(std::move(fetch)), block_(position.block), offset_(position.offset),
          length_(position.length) {}

    // Whether the current sample's block is there and has samples.
    bool ready() {
        // Must have returned true before sample() or copyRun() is called, and again after each
        // move, because crossing a block boundary drops the block and both dereference it
        // unchecked. A failed fetch is not remembered: the next call tries again.
        if (!current_)
            current_ = fetch_(block_);
        return current_ && current_->samples() != 0;
    }
    // Samples past a short block read as silence; a one-channel block answers channel 0 for both.
    float sample(uint32_t channel) const {
        return offset_ < current_->samples() ? current_->getChannel(channel)[offset_] : 0.0f;
    }
    void advance() { skip(1); }
    // Copies up to `count` samples of the current block and moves past them; returns how many.
    uint32_t copyRun(float* left, float* right, uint32_t count) {
        // Limited to the rest of this block, so a caller loops for more. With length 48000, 30000
        // stored samples, offset 29000 and count 2000, the run is 2000: 1000 samples are copied
        // and 1000 zeros follow.
        const uint32_t run = std::min(count, length_ - offset_);
        // The comparison comes first because the counts are unsigned: subtracting an offset beyond
        // a short block would wrap to a huge number.
        const uint32_t stored =
            offset_ < current_->samples() ? std::min(run, current_->samples() - offset_) : 0;
        const float* sourceLeft = current_->getChannel(0) + offset_;
        const float* sourceRight = current_->getChannel(1) + offset_;
        std::copy_n(sourceLeft, stored, left);
        std::copy_n(sourceRight, stored, right);
        std::fill_n(left + stored, run - stored, 0.0f);
        std::fill_n(right + stored, run - stored, 0.0f);
        skip(run);
        return run;
    }

private:
    // `count` never passes the end of the current block.
    void skip(uint32_t count) {
        offset_ += count;
        if (offset_ < length_)
            return;
        // Zero is exact here, since a move ends at the boundary at the latest. The next block is
        // not fetched until ready() asks, so a read that stops at the boundary never waits for it.
        offset_ = 0;
        ++block_;
        current_.reset();
    }

    Fetch fetch_;
    std::shared_ptr<Media::AudioBlockBuffer> current_;
    uint64_t block_;
    uint32_t offset_;
    uint32_t length_;
};

struct Channels {
    float* left;
    float* right;
};

// Each returns how many samples it produced before a missing block stopped it.
uint32_t copySamples(SourceCursor& source, Channels out, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        if (!source.ready())
            return done;
        done += source.copyRun(out.left + done, out.right + done, count - done);
    }
    return count;
}

// Linear between the current and the next source sample; the phase p counts down in output-rate units.
uint32_t interpolateSamples(SourceCursor& source, const AudioReadPosition& position, Channels out,
                            uint32_t count) {
    // Relies on the caller's successful ready() for the first sample. The second may lie in the
    // next block, hence the new check after advancing; if that block is missing, nothing is
    // produced.
    float current[2] = {source.sample(0), source.sample(1)};
    source.advance();
    if (!source.ready())
        return 0;
    float next[2] = {source.sample(0), source.sample(1)};
    const int64_t rate = position.outputRate;
    // The phase is the weight of the current sample in units of 1/rate. At rate 48000, step 24000
    // and rem 0 it runs 48000, 24000, which gives the current sample and then the midpoint; at 0
    // the pair moves on by one sample.
    int64_t phase = rate - position.rem;
    for (uint32_t i = 0; i < count; ++i) {
        const float weight = float(phase) / float(rate);
        out.left[i] = (current[0] - next[0]) * weight + next[0];
        out.right[i] = (current[1] - next[1]) * weight + next[1];
        phase -= position.step;
        if (phase >= 1)
            continue;
        // One addition is enough: the step is smaller than the rate, so the phase was above -rate
        // and is positive again.
        phase += rate;
        current[0] = next[0];
        current[1] = next[1];
        source.advance();
        // Leaves before ready(), so that a finished request does not fetch a block only to fill a
        // pair it will not use.
        if (i + 1 == count)
            break;
        if (!source.ready())
            return i + 1;
        next[0] = source.sample(0);
        next[1] = source.sample(1);
    }
    return count;
}

// Each output sample spans `step` units and each source sample `outputRate`; the parts are weighted by
// their share of the output sample.
uint32_t averageSamples(SourceCursor& source, const AudioReadPosition& position, Channels out,
                        uint32_t count) {
    const int64_t rate = position.outputRate;
    const int64_t step = position.step;
    // What is left of the current source sample; it carries over from one output sample to the
    // next. With rate 48000, step 72000 and rem 0, the first output takes 48000 + 24000 units
    // (weights 2/3 and 1/3), and the second starts with the remaining 24000.
    int64_t phase = rate - position.rem;
    for (uint32_t i = 0; i < count; ++i) {
        float sum[2] = {0.0f, 0.0f};
        for (int64_t need = step; need > 0;) {
            // An output sample whose parts are not all there is dropped, not scaled up, so the
            // count returned covers complete sums only.
            if (!source.ready())
                return i;
            const int64_t take = std::min(need, phase);
            const float weight = float(take) / float(step);
            sum[0] += source.sample(0) * weight;
            sum[1] += source.sample(1) * weight;
            need -= take;
            phase -= take;
            if (phase != 0)
                continue;
            phase = rate;
            source.advance();
        }
        out.left[i] = sum[0];
        out.right[i] = sum[1];
    }
    return count;
}

} // namespace

// Works in units of 1/outputRate of a source sample, so that the position stays in integers and
// does not drift between requests. Start 100 at output rate 48000 and source rate 44100 gives
// 4410000 units: block 0, offset 91, rem 42000, which is 0.875 of a sample past the offset.
AudioReadPosition AudioReadPosition::at(uint64_t start, uint32_t outputRate, uint32_t sourceRate,
                                        double offset, double speed) {
    assert(outputRate != 0 && sourceRate != 0);
    // The absolute value makes reads run forward at negative speeds too. Speed -2 on a 48000
    // source gives step 96000 with reverse set, and getAudio turns the samples round afterwards.
    const uint32_t step =
        speed == 1.0
            ? sourceRate
            : static_cast<uint32_t>(std::llabs(std::llround(static_cast<double>(sourceRate) * speed)));
    uint64_t scaled = uint64_t(step) * start;
    if (offset != 0.0) {
        // One second of source in these units. At rates 48000 and 44100 an offset of 0.5 adds
        // 1058400000 units, which is 22050 source samples.
        const double product = static_cast<double>(uint64_t(outputRate) * sourceRate);
        const int64_t shifted = std::llround(product * offset) + static_cast<int64_t>(scaled);
        // A position before the start of the source is moved to its first sample; the negative
        // value would otherwise become a huge unsigned one.
        scaled = static_cast<uint64_t>(std::max<int64_t>(0, shifted));
    }
    const uint64_t sample = scaled / outputRate;
    AudioReadPosition position;
    position.block = sample / sourceRate;
    position.length = sourceRate;
    position.offset = static_cast<uint32_t>(sample % sourceRate);
    position.rem = static_cast<uint32_t>(scaled % outputRate);
    position.outputRate = outputRate;
    position.step = step;
    position.reverse = speed < 0;
    return position;
}

AudioCache::AudioCache(System::IniFile& settings) : setting_(settings, "AudioCacheSize", kDefaultMegabytes) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(16);
}

// Zero stands for every failure, such as a missing scene, a file that does not open or a rate that
// is not positive. Callers must test for it before computing a position, which divides by the
// rate.
uint32_t AudioCache::getSampleRate(const std::u16string& keyPath) {
    if (isScenePath(keyPath)) {
        const std::shared_ptr<Edit::Scene> scene = findScenePath(keyPath);
        return scene && scene->audioRate > 0 ? static_cast<uint32_t>(scene->audioRate) : 0;
    }
    const std::shared_ptr<Plugin::InputFile> file = openAudio(keyPath);
    if (!file || file->mediaInfo().sampleRate <= 0)
        return 0;
    return static_cast<uint32_t>(file->mediaInfo().sampleRate);
}

std::unique_ptr<Media::AudioBuffer> AudioCache::getAudio(const std::u16string& path, int32_t track,
                                                         AudioRequest request, uint32_t count, double offset,
                                                         double speed) {
    // Path and track merge into one string that serves both as the cache key and as the name the
    // file is opened by, so preloadAudio has to build it the same way to hit the same blocks.
    const std::u16string keyPath = Plugin::InputService::MakeMultiTrackFileName(path, track);
    const uint32_t sourceRate = getSampleRate(keyPath);
    if (sourceRate == 0 || request.rate == 0)
        return nullptr;
    auto result = std::make_unique<Media::AudioBuffer>();
    result->allocate(count, 2);
    const AudioReadPosition position =
        AudioReadPosition::at(request.start, request.rate, sourceRate, offset, speed);
    // The lambda borrows keyPath, so the cursor must not outlive this call.
    SourceCursor source([this, &keyPath](uint64_t block) { return fetchBlock(keyPath, block); }, position);
    // Speed 0, or one so small that the step rounds to 0, gives silence instead of one held
    // sample, and is tested first so that no block is fetched for it.
    if (position.step == 0 || !source.ready()) {
        result->clear();
        return result;
    }
    const Channels out{result->getChannel(0), result->getChannel(1)};
    uint32_t produced = 0;
    // At equal rates rem is ignored, so an offset that falls between two source samples is rounded
    // down to the earlier one.
    if (position.step == position.outputRate)
        produced = copySamples(source, out, count);
    else if (position.step < position.outputRate)
        produced = interpolateSamples(source, position, out, count);
    else
        produced = averageSamples(source, position, out, count);
    result->clearTail(produced);
    // Only the produced samples are mirrored; silence from a missing block stays at the end of the
    // buffer.
    if (position.reverse) {
        std::reverse(out.left, out.left + produced);
        std::reverse(out.right, out.right + produced);
    }
    return result;
}

void AudioCache::preloadAudio(const std::u16string& path, int32_t track, AudioRequest request, uint32_t count,
                              double offset, double speed) {
    const std::u16string keyPath = Plugin::InputService::MakeMultiTrackFileName(path, track);
    const uint32_t sourceRate = getSampleRate(keyPath);
    if (sourceRate == 0 || request.rate == 0)
        return;
    const uint64_t first =
        AudioReadPosition::at(request.start, request.rate, sourceRate, offset, speed).block;
    // Taken one past the last output sample. For start 0 and count 48000 at 48000 from a 44100
    // source this gives block 1, whose first sample the interpolation needs for its last output.
    const uint64_t last =
        AudioReadPosition::at(request.start + count, request.rate, sourceRate, offset, speed).block;
    // Blocks past the key's index range are never read: getAudio gives silence there.
    for (uint64_t block = first; block <= std::min<uint64_t>(last, INT32_MAX); ++block) {
        const AudioCacheKey key{keyPath, static_cast<int32_t>(block)};
        if (isScenePath(keyPath))
            preloadSceneBlock(keyPath, key.index);
        else
            cache_.preload(key, [this, key] { loadFileAudio(key); });
    }
}

std::shared_ptr<Media::AudioBlockBuffer> AudioCache::fetchBlock(const std::u16string& keyPath,
                                                                uint64_t block) {
    // The key's index is a signed 32-bit number; a larger block would be cut down to the index of
    // another one.
    if (block > INT32_MAX)
        return nullptr;
    const AudioCacheKey key{keyPath, static_cast<int32_t>(block)};
    // A scene block comes only from a render that preloadAudio started; a miss leaves nothing behind.
    if (isScenePath(keyPath))
        return cache_.get(key, {});
    return cache_.get(key, [this, key] { loadFileAudio(key); });
}

void AudioCache::preloadSceneBlock(const std::u16string& keyPath, int32_t block) {
    const AudioCacheKey key{keyPath, block};
    // The empty loader makes this a lookup that starts no load, so a block already there is not
    // rendered again.
    if (cache_.get(key, {}))
        return;
    // The reservation makes later reads wait for this render; it ends in a store or an abandon. When
    // another thread reserved it first, its render is waited for.
    if (!cache_.reserve(key)) {
        cache_.get(key, {});
        return;
    }
    const std::shared_ptr<Edit::Scene> scene = findScenePath(keyPath);
    auto* renderer = System::findService<Render::SceneAudioRenderer>();
    if (!scene || !renderer) {
        // Without this the reservation would stay open and readers of the block would wait for a
        // render that never comes.
        cache_.abandon(key);
        return;
    }
    try {
        // The callback holds its own copy of the key, so it does not depend on this function's
        // locals, but it uses the cache through this, which must still exist when the render ends.
        renderer->createSceneAudioBlock(*scene, static_cast<uint32_t>(block),
                                        [this, key](std::shared_ptr<Media::AudioBlockBuffer> made) {
                                            if (!made) {
                                                cache_.abandon(key);
                                                return;
                                            }
                                            // Read before the call below, because the order in
                                            // which arguments are evaluated is not fixed and the
                                            // move could empty the pointer first.
                                            const uint64_t size = made->cacheSize();
                                            cache_.store(key, std::move(made), size);
                                        });
    } catch (...) {
        // A render that failed calls back without a block too; this covers one that never started.
        cache_.abandon(key);
        throw;
    }
}

// Loads through the input service whatever the path, so a scene key does not reach the scene
// renderer from here.
std::shared_ptr<Media::AudioBlockBuffer> AudioCache::getBlock(const AudioCacheKey& key) {
    return cache_.get(key, [this, key] { loadFileAudio(key); });
}

// Stores nothing when the file does not open or the block cannot be read.
void AudioCache::loadFileAudio(const AudioCacheKey& key) {
    const std::shared_ptr<Plugin::InputFile> file = openAudio(key.path);
    if (!file)
        return;
    std::shared_ptr<Media::AudioBlockBuffer> block = file->readAudio(key.index);
    if (block)
        cache_.store(key, block, block->cacheSize());
}

ModelCache::ModelCache(System::IniFile& settings) : setting_(settings, "ModelCacheSize", kDefaultMegabytes) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(16);
    // A model larger than the budget would otherwise be read again for every frame that draws it.
    cache_.keepBuffersInUse();
}

// The star is part of the key, so the same file with and without the option takes two entries. It
// is cut off before the reader sees the path. The budget is charged with the vertex bytes alone.
void ModelCache::loadModel(const ModelCacheKey& key) {
    auto* reader = System::findService<ModelReader>();
    if (!reader)
        return;
    const bool option = !key.path.empty() && key.path[0] == u'*';
    std::shared_ptr<Media::ModelBuffer> model =
        reader->loadModelFile(option ? key.path.substr(1) : key.path, option);
    if (model)
        cache_.store(key, model, model->vertexBytes);
}

// Keeps a reference to the audio cache, which must therefore outlive this object and its running
// loads.
WaveformCache::WaveformCache(System::IniFile& settings, AudioCache& audio)
    : audio_(audio), setting_(settings, "WaveformCacheSize", kDefaultMegabytes) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(kQueueBound);
}

// The key's index is fixed at 0, since one entry holds the waveform of the whole track.
std::shared_ptr<Media::WaveformBuffer> WaveformCache::getWaveform(const std::u16string& path, int32_t track) {
    const WaveformCacheKey key{Plugin::InputService::MakeMultiTrackFileName(path, track), 0};
    if (std::shared_ptr<Media::WaveformBuffer> found = cache_.peek(key))
        return found;
    // A full loader queue queues nothing: the timeline asks again after the next loaded notification.
    cache_.tryPreload(key, [this, key] { loadWaveform(key); });
    return nullptr;
}

void WaveformCache::drainCancelled() {
    // The flag goes up before the wait, so that running loads stop after their current block, and
    // comes down only once the loads have ended; cleared earlier, a load still queued would run in
    // full.
    cancel_.store(true);
    cache_.waitLoads();
    cancel_.store(false);
}

// Lets waveform loads give way to shutdown, an export and playback. A service that is not
// registered counts as idle.
bool WaveformCache::cancelled() {
    if (cache_.stopped() || cancel_.load())
        return true;
    auto* exporting = System::findService<ExportState>();
    if (exporting && exporting->exportRunning())
        return true;
    auto* playback = System::findService<PlaybackState>();
    return playback && playback->currentScenePlaying();
}

void WaveformCache::loadWaveform(const WaveformCacheKey& key) {
    if (cancelled())
        return;
    const std::shared_ptr<Plugin::InputFile> file = openAudio(key.path);
    if (!file)
        return;
    const Plugin::MediaInfo& info = file->mediaInfo();
    if (info.sampleRate <= 0)
        return;
    const uint64_t rate = static_cast<uint64_t>(info.sampleRate);
    auto waveform = std::make_shared<Media::WaveformBuffer>();
    // Rounds up so that a last partial second gets its own block: 100000 samples at 48000 make 3.
    const auto blocks = static_cast<uint32_t>((info.audioSamples + rate - 1) / rate);
    waveform->allocate(blocks);
    // Each block is read through the audio cache; a block that cannot be read leaves its pairs (0, 0).
    for (uint32_t i = 0; i < blocks; ++i) {
        const std::shared_ptr<Media::AudioBlockBuffer> block =
            audio_.getBlock({key.path, static_cast<int32_t>(i)});
        waveform->update(block.get(), i);
        // Checked after each block, so giving up takes one block read at most. The partial
        // waveform is discarded, not stored, and a later getWaveform asks for the whole load
        // again.
        if (cancelled())
            return;
    }
    const uint64_t size = waveform->data.size();
    cache_.store(key, std::move(waveform), size);
    // Posted after the store, so that a timeline that asks again on this event finds the waveform.
    if (auto* events = Event::EventService::instance())
        events->postEventCommand(Event::EventCommandType::WaveformLoaded);
}

} // namespace Cache
