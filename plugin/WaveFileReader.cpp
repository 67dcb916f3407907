#include "plugin/WaveFileReader.h"

#include "core/Error.h"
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

constexpr char kParsePlace[] = "Plugin::WaveFileReader::WavFileInput::FileParse::open";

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
    uint32_t factSamples = 0; // the "fact" chunk's count of samples; 0 when there is none
    std::vector<uint8_t> fmt; // the whole "fmt " chunk, the decoder's source format
};

// An extensible format names its real tag in the first two bytes of the sub-format GUID; the other
// fourteen are the same for every tag. Nothing, with the reason logged, for a format block too short to
// hold the sub-format or a sub-format that is no wave format tag.
std::optional<uint16_t> effectiveTag(const std::vector<uint8_t>& fmt) {
    const uint16_t tag = le16(fmt.data());
    if (tag != kTagExtensible)
        return tag;
    const uint16_t extraSize = fmt.size() >= 18 ? le16(fmt.data() + 16) : 0;
    if (fmt.size() < 40 || extraSize < 22) {
        System::Log::info(kParsePlace, "invalid wav extensible format. fmt size=%u cbSize=%u",
                          unsigned(fmt.size()), unsigned(extraSize));
        return std::nullopt;
    }
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const uint8_t* guid = fmt.data() + 24;
    if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) {
        System::Log::info(kParsePlace,
                          "unknown wav sub format. {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                          le32(guid), unsigned(le16(guid + 4)), unsigned(le16(guid + 6)), guid[8], guid[9],
                          guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
        return std::nullopt;
    }
    return le16(guid);
}

// Reads the "fmt " chunk of `size` bytes at the file's position; nothing, with the reason logged, when
// its size is out of bounds.
std::optional<std::vector<uint8_t>> readFmt(System::File& file, uint64_t size, uint64_t body,
                                            uint64_t fileSize) {
    if (size >= kMaxFmtSize) {
        System::Log::info(kParsePlace, "invalid wav fmt size.");
        return std::nullopt;
    }
    if (size < 16 || body + size > fileSize) {
        System::Log::info(kParsePlace, "invalid wav fmt chunk. size=%llu file size=%llu",
                          (unsigned long long)size, (unsigned long long)fileSize);
        return std::nullopt;
    }
    std::vector<uint8_t> fmt(size);
    file.readBlock(fmt.data(), static_cast<uint32_t>(size));
    return fmt;
}

// Walks the chunks of the RIFF WAVE form for the first "fmt ", "fact" and "data"; positions in 64 bits,
// each chunk checked against the form and the file. A file that is no RIFF WAVE file or lacks a chunk
// raises its error; nothing, with the reason logged, when the file holds no format we read.
std::optional<WaveLayout> parse(System::File& file, uint64_t fileSize) {
    uint8_t head[12];
    if (fileSize < sizeof head)
        throw System::Error::withNote("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    file.readBlock(head, sizeof head);
    if (std::memcmp(head, "RIFF", 4) != 0)
        throw System::Error::withNote("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    if (std::memcmp(head + 8, "WAVE", 4) != 0)
        throw System::Error::withNote(kParsePlace, "WAVE chunk not found.");
    const uint64_t end = std::min<uint64_t>(fileSize, 8 + uint64_t(le32(head + 4)));
    std::optional<std::vector<uint8_t>> fmt;
    bool haveData = false;
    WaveLayout found;
    for (uint64_t position = 12; position + 8 <= end && (!fmt || !haveData);) {
        uint8_t chunk[8];
        file.seek(static_cast<int64_t>(position), System::File::Origin::Begin);
        file.readBlock(chunk, sizeof chunk);
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = position + 8;
        if (!fmt && std::memcmp(chunk, "fmt ", 4) == 0) {
            fmt = readFmt(file, size, body, fileSize);
            if (!fmt)
                return std::nullopt;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4 && body + 4 <= fileSize) {
            uint8_t count[4];
            file.readBlock(count, sizeof count);
            found.factSamples = le32(count);
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk that claims more than the file holds is cut at its end.
            found.dataPosition = body;
            found.dataSize = std::min(size, fileSize - body);
            haveData = true;
        }
        position = body + size + (size & 1);
    }
    if (!fmt)
        throw System::Error::withNote(kParsePlace, "fmt chunk not found.");
    if (!haveData)
        throw System::Error::withNote(kParsePlace, "data chunk not found.");
    const std::optional<uint16_t> tag = effectiveTag(*fmt);
    if (!tag)
        return std::nullopt;
    found.format.tag = *tag;
    found.format.channels = le16(fmt->data() + 2);
    found.format.rate = le32(fmt->data() + 4);
    found.format.bits = le16(fmt->data() + 14);
    found.fmt = std::move(*fmt);
    return found;
}

void logUnsupported(const SourceFormat& format) {
    System::Log::info(kParsePlace, "unsupported wav format. tag=0x%04X channels=%u rate=%u bits=%u",
                      unsigned(format.tag), format.channels, format.rate, format.bits);
}

void logNoSamples(const WaveLayout& layout) {
    System::Log::info(kParsePlace, "no samples in wav data. data size=%llu",
                      (unsigned long long)layout.dataSize);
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
    // Whole sample frames only: a part of one at the end of the data is no sample.
    const uint64_t dataBytes = info_.audioSamples * frameBytes_;
    if (block < 0 || offset >= dataBytes)
        return 0;
    const auto count = static_cast<uint32_t>(std::min(dataBytes, offset + bytesPerBlock) - offset);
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

// How the compressed data is laid out in time. A codec of blocks that decode to a fixed number of
// samples is placed by its blocks; the header's byte rate is only a hint, taken for codecs whose frames
// vary (and for those no second can be placed exactly).
struct CompressedTiming {
    uint32_t blockSize = 0;       // nBlockAlign
    uint32_t samplesPerBlock = 0; // 0: not fixed
    uint32_t byteRate = 0;        // nAvgBytesPerSec

    // Bytes read at once, about one second: whole blocks, at least one.
    uint64_t pieceBytes(uint32_t rate) const {
        return samplesPerBlock ? std::max<uint64_t>(1, rate / samplesPerBlock) * blockSize : byteRate;
    }
};

// The samples the data holds: the "fact" chunk's count where it has one, never more than the whole
// blocks decode to.
uint64_t sampleCount(const WaveLayout& layout, const CompressedTiming& timing) {
    if (timing.samplesPerBlock) {
        const uint64_t whole = layout.dataSize / timing.blockSize * timing.samplesPerBlock;
        return layout.factSamples ? std::min<uint64_t>(layout.factSamples, whole) : whole;
    }
    if (layout.factSamples)
        return layout.factSamples;
    return timing.byteRate ? uint64_t(double(layout.dataSize) / timing.byteRate * layout.format.rate) : 0;
}

// An open WAV file of a compressed format, decoded to 16-bit PCM in one-second blocks. Sequential blocks
// go on where the decoder stopped; any other block starts on the codec block that holds its first
// sample, dropping the samples before it. The handle and the decoder are used only under the audio
// staging mutex.
class CompressedWavInput : public InputFile {
public:
    CompressedWavInput(WaveLayout layout, std::unique_ptr<System::File> file,
                       std::unique_ptr<Media::AudioDecompressor> decoder, const CompressedTiming& timing,
                       uint64_t samples)
        : layout_(std::move(layout)), file_(std::move(file)), decoder_(std::move(decoder)), timing_(timing),
          frameBytes_(2 * layout_.format.channels) {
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
    // Starts the data at the codec block holding sample `first`; returns the decoded bytes before it.
    uint32_t seek(uint64_t first);
    // Takes up to n decoded bytes into `out`, or drops them when `out` is null, decoding further pieces
    // of the data as needed; returns how many.
    uint32_t pull(uint8_t* out, uint32_t n);

    static constexpr int32_t kNothingRead = -256;

    const WaveLayout layout_;
    const std::unique_ptr<System::File> file_;
    const std::unique_ptr<Media::AudioDecompressor> decoder_;
    const CompressedTiming timing_;
    const uint32_t frameBytes_; // of the decoded samples
    uint64_t nextOffset_ = 0;
    int32_t lastBlock_ = kNothingRead;
};

uint32_t CompressedWavInput::seek(uint64_t first) {
    decoder_->clearSource();
    if (!timing_.samplesPerBlock) {
        nextOffset_ = uint64_t(timing_.byteRate) * (first / layout_.format.rate) / timing_.blockSize *
                      timing_.blockSize;
        return 0;
    }
    const uint64_t codecBlock = first / timing_.samplesPerBlock;
    nextOffset_ = codecBlock * timing_.blockSize;
    return uint32_t(first - codecBlock * timing_.samplesPerBlock) * frameBytes_;
}

uint32_t CompressedWavInput::pull(uint8_t* out, uint32_t n) {
    auto take = [&](uint32_t got) {
        return out ? decoder_->takeOutput(out + got, n - got) : decoder_->skipOutput(n - got);
    };
    uint32_t got = take(0);
    const uint64_t pieceBytes = timing_.pieceBytes(layout_.format.rate);
    while (got < n && nextOffset_ < layout_.dataSize) {
        const auto piece = static_cast<uint32_t>(std::min(layout_.dataSize - nextOffset_, pieceBytes));
        uint8_t* into = decoder_->insertSourceData(piece);
        file_->seek(static_cast<int64_t>(layout_.dataPosition + nextOffset_), System::File::Origin::Begin);
        file_->readBlock(into, piece);
        nextOffset_ += piece;
        decoder_->decode();
        got += take(got);
    }
    return got;
}

void CompressedWavInput::fill(int32_t block, uint8_t* out, uint32_t bytes) {
    const uint64_t first = uint64_t(block) * layout_.format.rate;
    if (first >= info_.audioSamples)
        return;
    // The codec's last block may hold more samples than the data: they are no part of the sound.
    bytes = uint32_t(std::min<uint64_t>(bytes, (info_.audioSamples - first) * frameBytes_));
    const uint32_t before = block == lastBlock_ + 1 ? 0 : seek(first);
    lastBlock_ = block;
    pull(nullptr, before);
    pull(out, bytes);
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

// The format block the decoder takes: an extensible one with its sub-format's tag in place of its own.
std::vector<uint8_t> decoderFormat(const WaveLayout& layout) {
    std::vector<uint8_t> format = layout.fmt;
    format[0] = uint8_t(layout.format.tag);
    format[1] = uint8_t(layout.format.tag >> 8);
    return format;
}

// A compressed format opens when a decoder takes it; its samples are placed by the codec's blocks.
std::shared_ptr<InputFile> openCompressed(WaveLayout layout, std::unique_ptr<System::File> file) {
    const SourceFormat& format = layout.format;
    if (format.channels < 1 || format.channels > 2 || format.rate < 1 ||
        format.rate > WaveFileReader::kMaxSampleRate) {
        logUnsupported(format);
        return nullptr;
    }
    CompressedTiming timing;
    timing.blockSize = le16(layout.fmt.data() + 12);
    if (timing.blockSize == 0)
        timing.blockSize = format.channels * format.bits / 8;
    timing.byteRate = le32(layout.fmt.data() + 8);
    if (timing.byteRate == 0) {
        const uint64_t bytes = uint64_t(format.channels) * format.bits / 8 * format.rate;
        timing.byteRate = uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
    }
    auto decoder = std::make_unique<Media::AudioDecompressor>(decoderFormat(layout));
    if (timing.blockSize == 0 || !decoder->open()) {
        System::Log::info(kParsePlace, "no decoder for wav format. tag=0x%04X block align=%u",
                          unsigned(format.tag), timing.blockSize);
        return nullptr;
    }
    timing.samplesPerBlock = decoder->samplesPerBlock();
    const uint64_t pieceBytes = timing.pieceBytes(format.rate);
    if (pieceBytes == 0 || pieceBytes > kMaxBytesPerSecond) {
        System::Log::info(kParsePlace,
                          "invalid wav block layout. block align=%u samples per block=%u byte rate=%u",
                          timing.blockSize, timing.samplesPerBlock, timing.byteRate);
        return nullptr;
    }
    const uint64_t samples = sampleCount(layout, timing);
    if (samples == 0) {
        logNoSamples(layout);
        return nullptr;
    }
    return std::make_shared<CompressedWavInput>(std::move(layout), std::move(file), std::move(decoder),
                                                timing, samples);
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
        const SourceFormat& format = layout->format;
        if (format.tag != kTagPcm && format.tag != kTagFloat)
            return openCompressed(std::move(*layout), std::move(file));
        if (!readable(format)) {
            logUnsupported(format);
            return nullptr;
        }
        const uint32_t frameBytes = format.channels * format.bits / 8;
        if (layout->dataSize / frameBytes == 0) {
            logNoSamples(*layout);
            return nullptr;
        }
        return std::make_shared<WavFileInput>(*layout, std::move(file));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace Plugin
