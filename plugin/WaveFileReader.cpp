#include "plugin/WaveFileReader.h"

#include "core/File.h"
#include "core/Log.h"
#include "media/CacheBuffers.h"
#include "media/Decompressor.h"
#include "plugin/InputStaging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Plugin {

namespace {

using namespace std::string_literals;

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kMaxFmtSize = 65536;
// One second of source audio at most; beyond it a block would be an allocation no real file needs.
constexpr uint64_t kMaxBytesPerSecond = uint64_t(1) << 26;

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct SourceFormat {
    uint16_t tag = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
};

struct WaveLayout {
    SourceFormat format;
    uint64_t dataPosition = 0;
    uint64_t dataSize = 0;
    std::vector<uint8_t> fmt; // the whole "fmt " chunk, the decoder's source format
};

// An extensible format names its real tag in the first two bytes of the sub-format GUID; the other
// fourteen are the same for every tag.
uint16_t effectiveTag(const std::vector<uint8_t>& fmt) {
    const uint16_t tag = le16(fmt.data());
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (tag != kTagExtensible || fmt.size() < 40 || le16(fmt.data() + 16) < 22)
        return tag;
    if (std::memcmp(fmt.data() + 26, kGuidTail, sizeof kGuidTail) != 0)
        return tag;
    return le16(fmt.data() + 24);
}

// Walks the chunks of the RIFF WAVE form for the first "fmt " and "data"; positions in 64 bits, each
// chunk checked against the form and the file. Nothing when the file is no WAVE file we read.
std::optional<WaveLayout> parse(System::File& file, uint64_t fileSize) {
    uint8_t head[12];
    file.readBlock(head, sizeof head);
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const uint64_t end = std::min<uint64_t>(fileSize, 8 + uint64_t(le32(head + 4)));
    std::vector<uint8_t> fmt;
    bool haveData = false;
    WaveLayout found;
    for (uint64_t position = 12; position + 8 <= end && (fmt.empty() || !haveData);) {
        uint8_t chunk[8];
        file.seek(static_cast<int64_t>(position), System::File::Origin::Begin);
        file.readBlock(chunk, sizeof chunk);
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = position + 8;
        if (fmt.empty() && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size >= kMaxFmtSize) {
                System::Log::info("Plugin::WaveFileReader::WavFileInput::FileParse::open",
                                  "invalid wav fmt size.");
                return std::nullopt;
            }
            if (size < 16 || body + size > fileSize)
                return std::nullopt;
            fmt.resize(size);
            file.readBlock(fmt.data(), static_cast<uint32_t>(size));
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk that claims more than the file holds is cut at its end.
            found.dataPosition = body;
            found.dataSize = std::min(size, fileSize - body);
            haveData = true;
        }
        position = body + size + (size & 1);
    }
    if (fmt.empty() || !haveData)
        return std::nullopt;
    found.format.tag = effectiveTag(fmt);
    found.format.channels = le16(fmt.data() + 2);
    found.format.rate = le32(fmt.data() + 4);
    found.format.bits = le16(fmt.data() + 14);
    found.fmt = std::move(fmt);
    return found;
}

bool readable(const SourceFormat& format) {
    const bool pcm = format.tag == kTagPcm && (format.bits == 16 || format.bits == 24);
    const bool floating = format.tag == kTagFloat && format.bits == 32;
    return (pcm || floating) && format.channels >= 1 && format.channels <= WaveFileReader::kMaxChannels &&
           format.rate >= 1 && format.rate <= WaveFileReader::kMaxSampleRate &&
           uint64_t(format.channels) * format.bits / 8 * format.rate <= kMaxBytesPerSecond;
}

float sampleAt(const uint8_t* p, const SourceFormat& format) {
    if (format.tag == kTagFloat) {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    if (format.bits == 16)
        return float(static_cast<int16_t>(le16(p))) / 32768.0f;
    const auto word = static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    return float(word) / 2147483648.0f;
}

// Left and right weights of each channel in the file order front left, front right, centre, low
// frequency, then pairs of left and right: the centre goes to both sides at -3 dB, the low-frequency
// channel is dropped, the later pairs join their side at -3 dB.
std::pair<float, float> mixWeights(uint32_t channel) {
    constexpr float kHalfPower = 0.70710678f;
    switch (channel) {
    case 0:
        return {1.0f, 0.0f};
    case 1:
        return {0.0f, 1.0f};
    case 2:
        return {kHalfPower, kHalfPower};
    case 3:
        return {0.0f, 0.0f};
    default:
        return channel % 2 == 0 ? std::pair{kHalfPower, 0.0f} : std::pair{0.0f, kHalfPower};
    }
}

// Interleaved frames of many channels into interleaved float stereo.
void mixDown(const uint8_t* in, uint32_t frames, const SourceFormat& format, uint8_t* out) {
    const uint32_t sampleBytes = format.bits / 8;
    for (uint32_t i = 0; i < frames; ++i) {
        float left = 0.0f, right = 0.0f;
        for (uint32_t c = 0; c < format.channels; ++c) {
            const float value = sampleAt(in + (size_t(i) * format.channels + c) * sampleBytes, format);
            const auto [toLeft, toRight] = mixWeights(c);
            left += value * toLeft;
            right += value * toRight;
        }
        std::memcpy(out + size_t(i) * 8, &left, 4);
        std::memcpy(out + size_t(i) * 8 + 4, &right, 4);
    }
}

// The block of what the staging buffer holds; it takes the staging memory for its conversion and gives
// it back for the next reader. Under the staging mutex.
std::shared_ptr<Media::AudioBlockBuffer> blockFromStaging(Cache::InputAudioWorkBuffer& staging) {
    Media::DecodedAudioBlock decoded;
    decoded.formatTag = staging.formatTag;
    decoded.samples = staging.frames;
    decoded.bitsPerSample = staging.bitsPerSample;
    decoded.channels = staging.channels;
    std::swap(decoded.bytes, staging.data);
    auto result = std::make_shared<Media::AudioBlockBuffer>(decoded);
    std::swap(decoded.bytes, staging.data);
    return result;
}

// An open WAV file. The read handle is used only under the audio staging mutex.
class WavFileInput : public InputFile {
public:
    WavFileInput(const WaveLayout& layout, std::unique_ptr<System::File> file)
        : layout_(layout), file_(std::move(file)) {
        const SourceFormat& source = layout.format;
        frameBytes_ = source.channels * source.bits / 8;
        mixed_ = source.channels > 2;
        info_.flags = MediaInfo::kHasAudio;
        info_.audioSamples = layout.dataSize / frameBytes_;
        info_.audioFormat = mixed_ ? kTagFloat : source.tag;
        info_.bitsPerSample = static_cast<int32_t>(mixed_ ? 32 : source.bits);
        info_.channels = static_cast<int32_t>(mixed_ ? 2 : source.channels);
        info_.sampleRate = static_cast<int32_t>(source.rate);
        info_.audioTracks = 1;
    }

    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

private:
    // The source bytes of the block that the data holds, read into `out`; fewer past the end.
    uint32_t readSource(int32_t block, uint8_t* out);

    const WaveLayout layout_;
    const std::unique_ptr<System::File> file_;
    uint32_t frameBytes_ = 0;
    bool mixed_ = false;
};

uint32_t WavFileInput::readSource(int32_t block, uint8_t* out) {
    const uint64_t bytesPerBlock = uint64_t(frameBytes_) * layout_.format.rate;
    const uint64_t offset = uint64_t(block) * bytesPerBlock;
    if (block < 0 || offset >= layout_.dataSize)
        return 0;
    const auto count = static_cast<uint32_t>(std::min(layout_.dataSize, offset + bytesPerBlock) - offset);
    file_->seek(static_cast<int64_t>(layout_.dataPosition + offset), System::File::Origin::Begin);
    file_->readBlock(out, count);
    return count;
}

std::shared_ptr<Media::AudioBlockBuffer> WavFileInput::readAudio(int32_t block) {
    const uint32_t rate = layout_.format.rate;
    Cache::InputAudioWorkBuffer& staging = inputAudioStaging();
    std::lock_guard lock(staging.mutex);
    staging.formatTag = static_cast<uint32_t>(info_.audioFormat);
    staging.bitsPerSample = static_cast<uint32_t>(info_.bitsPerSample);
    staging.channels = static_cast<uint32_t>(info_.channels);
    staging.frames = rate;
    staging.data.allocMemory(staging.bitsPerSample / 8 * staging.channels * rate);
    std::memset(staging.data.data(), 0, staging.data.size());
    try {
        if (!mixed_) {
            readSource(block, staging.data.data());
        } else {
            std::vector<uint8_t> source(size_t(frameBytes_) * rate);
            const uint32_t count = readSource(block, source.data());
            mixDown(source.data(), count / frameBytes_, layout_.format, staging.data.data());
        }
    } catch (const std::exception&) {
        // The failure's report has logged it; what was not read stays silent.
        std::memset(staging.data.data(), 0, staging.data.size());
    }
    return blockFromStaging(staging);
}

// An open WAV file of a compressed format, decoded to 16-bit PCM in one-second blocks. Sequential blocks
// go on where the decoder stopped; any other block starts on the whole codec block at its byte rate
// position. The handle and the decoder are used only under the audio staging mutex.
class CompressedWavInput : public InputFile {
public:
    CompressedWavInput(WaveLayout layout, std::unique_ptr<System::File> file,
                       std::unique_ptr<Media::AudioDecompressor> decoder, uint32_t blockSize,
                       uint32_t byteRate, uint64_t samples)
        : layout_(std::move(layout)), file_(std::move(file)), decoder_(std::move(decoder)),
          blockSize_(blockSize), byteRate_(byteRate) {
        info_.flags = MediaInfo::kHasAudio;
        info_.audioSamples = samples;
        info_.audioFormat = kTagPcm;
        info_.bitsPerSample = 16;
        info_.channels = static_cast<int32_t>(layout_.format.channels);
        info_.sampleRate = static_cast<int32_t>(layout_.format.rate);
        info_.audioTracks = 1;
    }

    ~CompressedWavInput() override { decoder_->close(); }

    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

private:
    void fill(int32_t block, uint8_t* out, uint32_t bytes);

    static constexpr int32_t kNothingRead = -256;

    const WaveLayout layout_;
    const std::unique_ptr<System::File> file_;
    const std::unique_ptr<Media::AudioDecompressor> decoder_;
    const uint32_t blockSize_, byteRate_;
    uint64_t nextOffset_ = 0;
    int32_t lastBlock_ = kNothingRead;
};

void CompressedWavInput::fill(int32_t block, uint8_t* out, uint32_t bytes) {
    uint32_t filled = 0;
    uint64_t offset = 0;
    if (block == lastBlock_ + 1) {
        offset = nextOffset_;
        filled = decoder_->takeOutput(out, bytes);
    } else {
        decoder_->clearSource();
        offset = uint64_t(byteRate_) * uint32_t(block) / blockSize_ * blockSize_;
    }
    lastBlock_ = block;
    while (filled < bytes && offset < layout_.dataSize) {
        const auto piece = static_cast<uint32_t>(std::min<uint64_t>(layout_.dataSize - offset, byteRate_));
        uint8_t* into = decoder_->insertSourceData(piece);
        file_->seek(static_cast<int64_t>(layout_.dataPosition + offset), System::File::Origin::Begin);
        file_->readBlock(into, piece);
        offset += piece;
        nextOffset_ = offset;
        decoder_->decode();
        filled += decoder_->takeOutput(out + filled, bytes - filled);
    }
}

std::shared_ptr<Media::AudioBlockBuffer> CompressedWavInput::readAudio(int32_t block) {
    const uint32_t rate = layout_.format.rate;
    Cache::InputAudioWorkBuffer& staging = inputAudioStaging();
    std::lock_guard lock(staging.mutex);
    staging.formatTag = kTagPcm;
    staging.bitsPerSample = 16;
    staging.channels = layout_.format.channels;
    staging.frames = rate;
    staging.data.allocMemory(2 * staging.channels * rate);
    std::memset(staging.data.data(), 0, staging.data.size());
    try {
        if (block >= 0)
            fill(block, staging.data.data(), staging.data.size());
    } catch (const std::exception&) {
        // The failure's report has logged it; the block is silent and the next read starts afresh.
        std::memset(staging.data.data(), 0, staging.data.size());
        lastBlock_ = kNothingRead;
    }
    return blockFromStaging(staging);
}

// A compressed format opens when a decoder takes it; its sample count follows the byte rate.
std::shared_ptr<InputFile> openCompressed(WaveLayout layout, std::unique_ptr<System::File> file) {
    const SourceFormat& format = layout.format;
    if (format.tag == kTagPcm || format.tag == kTagFloat || format.channels < 1 || format.channels > 2 ||
        format.rate < 1 || format.rate > WaveFileReader::kMaxSampleRate)
        return nullptr;
    uint32_t blockSize = le16(layout.fmt.data() + 12);
    if (blockSize == 0)
        blockSize = format.channels * format.bits / 8;
    uint32_t byteRate = le32(layout.fmt.data() + 8);
    if (byteRate == 0)
        byteRate = format.channels * format.bits / 8 * format.rate;
    if (blockSize == 0 || byteRate == 0 || byteRate > kMaxBytesPerSecond)
        return nullptr;
    const auto samples = uint64_t(double(layout.dataSize) / byteRate * format.rate);
    if (samples == 0)
        return nullptr;
    auto decoder = std::make_unique<Media::AudioDecompressor>(layout.fmt);
    if (!decoder->open())
        return nullptr;
    return std::make_shared<CompressedWavInput>(std::move(layout), std::move(file), std::move(decoder),
                                                blockSize, byteRate, samples);
}

} // namespace

WaveFileReader::WaveFileReader()
    : InputPlugin(u"Wave File Reader", u"WavFile (*.wav)\0*.wav\0"s, u"", kAudio) {
}

std::shared_ptr<InputFile> WaveFileReader::open(const std::u16string& path, int32_t) {
    try {
        auto file = std::make_unique<System::File>();
        file->open(path, System::File::Read);
        std::optional<WaveLayout> layout = parse(*file, fileSizeOf(path));
        if (!layout)
            return nullptr;
        if (!readable(layout->format))
            return openCompressed(std::move(*layout), std::move(file));
        const uint32_t frameBytes = layout->format.channels * layout->format.bits / 8;
        if (layout->dataSize / frameBytes == 0)
            return nullptr;
        return std::make_shared<WavFileInput>(*layout, std::move(file));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace Plugin
