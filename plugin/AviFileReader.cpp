#include "plugin/AviFileReader.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/Log.h"
#include "media/CacheBuffers.h"
#include "media/Decompressor.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "render/CacheService.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace Plugin {

namespace {

constexpr char kParsePlace[] = "Plugin::AviFileInput::FileParse::open";

constexpr uint32_t fourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Letters compare without case, and "DIB " is uncompressed RGB (0).
uint32_t plainFourCC(uint32_t code) {
    uint32_t lower = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t c = (code >> shift) & 0xFF;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        lower |= c << shift;
    }
    return lower == fourCC("dib ") ? 0 : lower;
}

bool sameFourCC(uint32_t a, uint32_t b) {
    return plainFourCC(a) == plainFourCC(b);
}

constexpr int64_t kMaxSide = 16384;
constexpr uint32_t kMaxFormatSize = 65536;
constexpr uint32_t kMaxSampleRate = 1000000; // keeps a one-second block to a few megabytes
constexpr uint32_t kMaxStreams = 100;        // two decimal digits name a stream
constexpr uint32_t kIndexBatch = 4096;       // entries read at once
constexpr uint32_t kKeyFrameFlag = 0x10;
constexpr uint32_t kDeltaBit = 0x80000000u;

#pragma pack(push, 1)
struct StreamHeader {
    uint32_t type, handler, flags;
    uint16_t priority, language;
    uint32_t initialFrames, scale, rate, start, length, suggestedBufferSize, quality, sampleSize;
    int16_t frame[4];
};
struct WaveFormat {
    uint16_t tag, channels;
    uint32_t samplesPerSec, avgBytesPerSec;
    uint16_t blockAlign, bitsPerSample;
};
struct IndexHeader { // of a super index and, with its base offset, of a standard index
    uint16_t longsPerEntry;
    uint8_t subType, type;
    uint32_t entriesInUse, chunkId;
    uint64_t baseOffset;
    uint32_t reserved;
};
struct SuperIndexEntry {
    uint64_t offset;
    uint32_t size, duration;
};
struct LegacyIndexEntry {
    uint32_t chunkId, flags, offset, size;
};
#pragma pack(pop)
static_assert(sizeof(StreamHeader) == 56 && sizeof(WaveFormat) == 16 && sizeof(IndexHeader) == 24);

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kExtensibleSize = 40; // WAVEFORMATEX, cbSize 22, then the sub-format's first word

// The bytes of one block: nBlockAlign, else one frame of samples. A frame wider than nBlockAlign could
// state is no stream (0).
uint32_t blockSizeOf(const WaveFormat& wave) {
    if (wave.blockAlign)
        return wave.blockAlign;
    const uint64_t bytes = uint64_t(wave.bitsPerSample) * wave.channels / 8;
    return bytes <= std::numeric_limits<uint16_t>::max() ? uint32_t(bytes) : 0;
}

// A chunk's data; a list's starts after its type. Sizes are cut to the parent, positions are 64-bit.
struct Chunk {
    uint32_t id = 0; // a list's type
    uint64_t start = 0;
    uint64_t size = 0;
    bool list = false;
    uint64_t end() const { return start + size; }
};

struct VideoEntry {
    uint64_t position;
    uint32_t size;
    bool delta; // not a key frame
};

struct AudioEntry {
    uint64_t offset; // of the chunk's first byte within the stream
    uint64_t position;
    uint32_t size;
};

bool insideFile(uint64_t position, uint64_t size, uint64_t fileSize) {
    return size <= fileSize && position <= fileSize - size;
}

void readAt(System::File& file, uint64_t position, void* data, uint32_t size) {
    file.seek(int64_t(position), System::File::Origin::Begin);
    file.readBlock(data, size);
}

// The process-wide staging buffers of the cache service, or ours before it exists (and in tests).
// In the image cache's recycled memory while the cache service lives: a fresh picture per frame would
// fault in every page of it again.
std::shared_ptr<Media::ImageBuffer> makeFrameImage(uint32_t format, uint32_t width, uint32_t height) {
    if (auto* caches = Cache::CacheService::instance())
        return caches->imageCache().makeImage(format, width, height);
    return Media::ImageBuffer::make(format, width, height);
}

Cache::VideoWorkBuffer& videoStaging() {
    if (auto* shared = Cache::inputVideoWorkBuffer.load())
        return *shared;
    static Cache::VideoWorkBuffer own;
    return own;
}

Cache::InputAudioWorkBuffer& audioStaging() {
    if (auto* shared = Cache::inputAudioWorkBuffer.load())
        return *shared;
    static Cache::InputAudioWorkBuffer own;
    return own;
}

struct StreamNumber {
    char digits[2] = {0, 0};
    bool matches(uint32_t chunkId) const {
        return char(chunkId & 0xFF) == digits[0] && char((chunkId >> 8) & 0xFF) == digits[1];
    }
    uint32_t withSuffix(const char (&suffix)[3]) const {
        const char text[5] = {digits[0], digits[1], suffix[0], suffix[1], 0};
        return fourCC(text);
    }
};

struct VideoStream {
    StreamNumber number;
    std::vector<uint8_t> format; // BitmapInfoHeader and what follows
    Media::BitmapInfoHeader bitmap{};
    uint32_t handler = 0, rate = 0, scale = 0, length = 0;
    std::vector<uint64_t> indexes; // of the standard indexes
};

struct AudioStream {
    StreamNumber number;
    std::vector<uint8_t> format; // WAVEFORMATEX and what follows
    WaveFormat wave{};
    uint16_t tag = 0; // an extensible PCM or float stream counts as tag 1 or 3
    uint32_t rate = 0, scale = 0, length = 0, blockSize = 0;
    std::vector<uint64_t> indexes;
};

// Everything the parse finds; consumed by the file object.
struct AviContents {
    std::optional<VideoStream> video;
    std::optional<AudioStream> audio;
    std::vector<VideoEntry> videoIndex;
    std::vector<AudioEntry> audioIndex;
    uint64_t audioBytes = 0;
};

// Reads the headers and the index of one file through its own handle; lives during the open only.
class FileParse {
public:
    explicit FileParse(const std::u16string& path) {
        file.open(path, System::File::Read);
        fileSize = file.size();
    }

    AviContents run() {
        const Chunk riff = riffChunk();
        const auto hdrl = find(riff, fourCC("hdrl"));
        if (!hdrl)
            throw System::Error::withNote(kParsePlace, "hdrl chunk not found.");
        openDml = find(*hdrl, fourCC("odml")).has_value();
        uint32_t stream = 0;
        forEach(*hdrl, [&](const Chunk& chunk) {
            if (chunk.list && sameFourCC(chunk.id, fourCC("strl")) && stream < kMaxStreams)
                readStream(chunk, stream++);
            return false;
        });
        if (standardIndexes().empty()) {
            const auto movi = find(riff, fourCC("movi"));
            if (!movi)
                throw System::Error::withNote(kParsePlace, "movi chunk not found.");
            if (const auto idx1 = find(riff, fourCC("idx1")))
                readLegacyIndex(*idx1, *movi);
            else
                scanMovi(*movi);
        } else {
            // Each entry takes 8 bytes of the file, so indexes named twice or overlapping cannot
            // multiply the entries.
            uint64_t budget = fileSize / 8;
            std::set<uint64_t> read;
            for (const uint64_t position : standardIndexes()) {
                if (read.insert(position).second)
                    budget -= readStandardIndex(position, budget);
            }
        }
        return std::move(contents);
    }

private:
    template <typename T> T read(uint64_t position) {
        T value{};
        readAt(file, position, &value, sizeof value);
        return value;
    }

    Chunk riffChunk() {
        if (fileSize < 12)
            throw System::Error::withNote("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
        const uint32_t header[3] = {read<uint32_t>(0), read<uint32_t>(4), read<uint32_t>(8)};
        if (header[0] != fourCC("RIFF"))
            throw System::Error::withNote("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
        if (!sameFourCC(header[2], fourCC("AVI ")))
            throw System::Error::withNote(kParsePlace, "AVI chunk not found.");
        return {header[2], 12, std::min<uint64_t>(header[1] < 4 ? 0 : header[1] - 4, fileSize - 12), true};
    }

    // Calls visit with each child of the parent in file order until it returns true. Steps are taken in
    // 64 bits, so a size near 4 GB cannot wrap the position back.
    template <typename Visit> void forEach(const Chunk& parent, Visit visit) {
        uint64_t at = parent.start;
        const uint64_t end = parent.end();
        while (at < end && end - at >= 8) {
            uint32_t header[2];
            readAt(file, at, header, sizeof header);
            const uint64_t size = header[1];
            Chunk chunk{header[0], at + 8, std::min(size, end - at - 8), false};
            if ((header[0] == fourCC("LIST") || header[0] == fourCC("RIFF")) && chunk.size >= 4) {
                chunk.id = read<uint32_t>(at + 8);
                chunk.start += 4;
                chunk.size -= 4;
                chunk.list = true;
            }
            if (visit(chunk))
                return;
            at += 8 + size + (size & 1);
        }
    }

    std::optional<Chunk> find(const Chunk& parent, uint32_t id) {
        std::optional<Chunk> found;
        forEach(parent, [&](const Chunk& chunk) {
            if (sameFourCC(chunk.id, id))
                found = chunk;
            return found.has_value();
        });
        return found;
    }

    std::vector<uint8_t> readFormat(const Chunk& strf, const char* place) {
        if (strf.size >= kMaxFormatSize) {
            System::Log::info(place, "invalid stream format size.");
            return {};
        }
        std::vector<uint8_t> format(strf.size);
        readAt(file, strf.start, format.data(), uint32_t(format.size()));
        return format;
    }

    void readStream(const Chunk& strl, uint32_t index) {
        const auto strh = find(strl, fourCC("strh"));
        const auto strf = find(strl, fourCC("strf"));
        if (!strh || strh->size < sizeof(StreamHeader) || !strf)
            return;
        const auto header = read<StreamHeader>(strh->start);
        const StreamNumber number{{char('0' + index / 10), char('0' + index % 10)}};
        if (sameFourCC(header.type, fourCC("vids")))
            readVideoStream(strl, *strf, header, number);
        else if (sameFourCC(header.type, fourCC("auds")))
            readAudioStream(strl, *strf, header, number);
    }

    void readVideoStream(const Chunk& strl, const Chunk& strf, const StreamHeader& header,
                         StreamNumber number) {
        static constexpr char place[] = "Plugin::AviFileInput::FileParse::getVideoStreamHeader";
        VideoStream stream;
        stream.number = number;
        stream.format = readFormat(strf, place);
        if (stream.format.size() < sizeof(Media::BitmapInfoHeader))
            return;
        std::memcpy(&stream.bitmap, stream.format.data(), sizeof stream.bitmap);
        const int64_t width = stream.bitmap.biWidth;
        const int64_t height = std::abs(int64_t(stream.bitmap.biHeight));
        const uint32_t limit = uint32_t(std::numeric_limits<int32_t>::max());
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || header.rate == 0 ||
            header.scale == 0 || header.rate > limit || header.scale > limit) {
            System::Log::info(place, "invalid video stream header. %lldx%lld rate=%u scale=%u",
                              (long long)width, (long long)height, header.rate, header.scale);
            return;
        }
        stream.handler = header.handler ? header.handler : stream.bitmap.biCompression;
        stream.rate = header.rate;
        stream.scale = header.scale;
        stream.length = header.length;
        if (openDml)
            stream.indexes = readSuperIndex(strl);
        contents.video = std::move(stream);
    }

    void readAudioStream(const Chunk& strl, const Chunk& strf, const StreamHeader& header,
                         StreamNumber number) {
        static constexpr char place[] = "Plugin::AviFileInput::FileParse::getAudioStreamHeader";
        AudioStream stream;
        stream.number = number;
        stream.format = readFormat(strf, place);
        if (stream.format.size() < sizeof(WaveFormat) || header.sampleSize == 0)
            return;
        std::memcpy(&stream.wave, stream.format.data(), sizeof stream.wave);
        const WaveFormat& wave = stream.wave;
        stream.tag = wave.tag;
        if (wave.tag == kTagExtensible && stream.format.size() >= kExtensibleSize)
            std::memcpy(&stream.tag, stream.format.data() + kExtensibleSize - 16, sizeof stream.tag);
        stream.blockSize = blockSizeOf(wave);
        if (header.rate == 0 || header.scale == 0 || wave.channels == 0 || wave.samplesPerSec == 0 ||
            wave.samplesPerSec > kMaxSampleRate || stream.blockSize == 0) {
            System::Log::info(place, "invalid audio stream header. rate=%u scale=%u channels=%u samples=%u",
                              header.rate, header.scale, unsigned(wave.channels), wave.samplesPerSec);
            return;
        }
        stream.rate = header.rate;
        stream.scale = header.scale;
        stream.length = header.length;
        if (openDml)
            stream.indexes = readSuperIndex(strl);
        contents.audio = std::move(stream);
    }

    std::vector<uint64_t> readSuperIndex(const Chunk& strl) {
        std::vector<uint64_t> positions;
        const auto indx = find(strl, fourCC("indx"));
        if (!indx || indx->size < sizeof(IndexHeader))
            return positions;
        const auto header = read<IndexHeader>(indx->start);
        const uint64_t count =
            std::min<uint64_t>(header.entriesInUse, (indx->size - sizeof header) / sizeof(SuperIndexEntry));
        readRecords<SuperIndexEntry>(indx->start + sizeof header, count, [&](const SuperIndexEntry& entry) {
            positions.push_back(entry.offset);
        });
        return positions;
    }

    std::vector<uint64_t> standardIndexes() const {
        std::vector<uint64_t> positions;
        if (contents.video)
            positions = contents.video->indexes;
        if (contents.audio)
            positions.insert(positions.end(), contents.audio->indexes.begin(), contents.audio->indexes.end());
        return positions;
    }

    // Reads `count` records of T from `position` in batches, calling use on each.
    template <typename T, typename Use> void readRecords(uint64_t position, uint64_t count, Use use) {
        std::vector<T> batch;
        for (uint64_t done = 0; done < count;) {
            batch.resize(size_t(std::min<uint64_t>(count - done, kIndexBatch)));
            readAt(file, position + done * sizeof(T), batch.data(), uint32_t(batch.size() * sizeof(T)));
            for (const T& record : batch)
                use(record);
            done += batch.size();
        }
    }

    void addAudio(uint64_t position, uint32_t size) {
        contents.audioIndex.push_back({contents.audioBytes, position, size});
        contents.audioBytes += size;
    }

    // Offsets below the movi list's data count from its type; others are file positions of headers.
    void readLegacyIndex(const Chunk& idx1, const Chunk& movi) {
        const uint64_t count = idx1.size / sizeof(LegacyIndexEntry);
        if (count == 0)
            return;
        const auto first = read<LegacyIndexEntry>(idx1.start);
        const uint64_t base = first.offset < movi.start ? movi.start + 4 : 8;
        readRecords<LegacyIndexEntry>(idx1.start, count, [&](const LegacyIndexEntry& entry) {
            const uint64_t position = base + entry.offset;
            if (contents.video && contents.video->number.matches(entry.chunkId))
                contents.videoIndex.push_back({position, entry.size, !(entry.flags & kKeyFrameFlag)});
            else if (contents.audio && contents.audio->number.matches(entry.chunkId))
                addAudio(position, entry.size);
        });
    }

    void scanMovi(const Chunk& movi) {
        const uint32_t key = contents.video ? contents.video->number.withSuffix("db") : 0;
        const uint32_t delta = contents.video ? contents.video->number.withSuffix("dc") : 0;
        const uint32_t sound = contents.audio ? contents.audio->number.withSuffix("wb") : 0;
        forEach(movi, [&](const Chunk& chunk) {
            const auto size = uint32_t(chunk.size);
            if (chunk.list)
                return false;
            if (key && (sameFourCC(chunk.id, key) || sameFourCC(chunk.id, delta)))
                contents.videoIndex.push_back({chunk.start, size, sameFourCC(chunk.id, delta)});
            else if (sound && sameFourCC(chunk.id, sound))
                addAudio(chunk.start, size);
            return false;
        });
    }

    // Reads at most `budget` entries; returns how many it read.
    uint64_t readStandardIndex(uint64_t position, uint64_t budget) {
        if (!insideFile(position, 8 + sizeof(IndexHeader), fileSize))
            return 0;
        const uint32_t chunkSize = read<uint32_t>(position + 4);
        const auto header = read<IndexHeader>(position + 8);
        if (header.longsPerEntry != 2 || chunkSize < sizeof header)
            return 0;
        const uint64_t entries = position + 8 + sizeof header;
        const uint64_t count =
            std::min({uint64_t(header.entriesInUse), uint64_t(chunkSize - sizeof header) / 8,
                      (fileSize - entries) / 8, budget});
        struct Entry {
            uint32_t offset, size;
        };
        if (contents.video && contents.video->number.matches(header.chunkId)) {
            readRecords<Entry>(entries, count, [&](const Entry& entry) {
                contents.videoIndex.push_back({header.baseOffset + entry.offset, entry.size & ~kDeltaBit,
                                               (entry.size & kDeltaBit) != 0});
            });
        } else if (contents.audio && contents.audio->number.matches(header.chunkId)) {
            readRecords<Entry>(entries, count, [&](const Entry& entry) {
                addAudio(header.baseOffset + entry.offset, entry.size & ~kDeltaBit);
            });
        } else {
            return 0;
        }
        return count;
    }

    System::File file;
    uint64_t fileSize = 0;
    bool openDml = false;
    AviContents contents;
};

// The image format of uncompressed frames of this compression and bit count, or 0.
uint32_t passThroughFormat(uint32_t compression, uint32_t bitCount) {
    struct Form {
        uint32_t compression, bitCount, format;
    };
    static constexpr Form forms[] = {
        {0, 32, Media::Dxgi::B8G8R8A8_UNORM},
        {0, 24, Media::Dxgi::B8G8R8X8_UNORM},
        {fourCC("yuy2"), 16, Media::Dxgi::YUY2},
        {fourCC("pa64"), 64, Media::Dxgi::R16G16B16A16_UNORM},
        {fourCC("hf64"), 64, Media::Dxgi::R16G16B16A16_FLOAT},
    };
    for (const Form& form : forms) {
        if (form.compression == plainFourCC(compression) && form.bitCount == bitCount)
            return form.format;
    }
    return 0;
}

bool isPassThrough(uint32_t compression) {
    const uint32_t plain = plainFourCC(compression);
    return plain == 0 || plain == fourCC("yuy2") || plain == fourCC("pa64") || plain == fourCC("hf64");
}

// An open AVI file. Any thread: videoMutex_ guards the video handle, decoder and last frame,
// audioMutex_ the audio handle, decoder and last block; the rest is fixed after open.
class AviFileInput : public InputFile {
public:
    // False when neither stream can be read.
    bool open(const std::u16string& path) {
        AviContents contents = FileParse(path).run();
        if (contents.video)
            setUpVideo(*contents.video, std::move(contents.videoIndex));
        if (contents.audio)
            setUpAudio(*contents.audio, std::move(contents.audioIndex), contents.audioBytes);
        if (info_.flags & MediaInfo::kHasVideo)
            videoFile_.open(path, System::File::Read);
        if (info_.flags & MediaInfo::kHasAudio)
            audioFile_.open(path, System::File::Read);
        if (videoFile_.isOpen())
            fileSize_ = videoFile_.size();
        else if (audioFile_.isOpen())
            fileSize_ = audioFile_.size();
        return info_.flags != 0;
    }

    ~AviFileInput() override {
        if (videoDecoder_)
            videoDecoder_->end();
        if (audioDecoder_)
            audioDecoder_->close();
    }

    const MediaInfo& mediaInfo() const override { return info_; }
    const std::u16string& readerName() const override { return name_; }

    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override {
        if (!(info_.flags & MediaInfo::kHasVideo))
            return nullptr;
        const int32_t t = std::clamp(frame, 0, info_.frameCount - 1);
        std::lock_guard lock(videoMutex_);
        Cache::VideoWorkBuffer& staging = videoStaging();
        std::lock_guard stagingLock(staging.mutex);
        if (auto kept = takePassed(t))
            return kept;
        auto image = makeFrameImage(info_.videoFormat, uint32_t(info_.width), uint32_t(info_.height));
        if (!(videoDecoder_ ? decodeInto(t, staging, *image) : readRawInto(t, staging, *image))) {
            System::Log::warn("Plugin::AviFileInput::readVideo", "can not read frame %d.", int(t));
            return nullptr;
        }
        return image;
    }

    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
        if (!(info_.flags & MediaInfo::kHasAudio) || block < 0)
            return nullptr;
        std::lock_guard lock(audioMutex_);
        Cache::InputAudioWorkBuffer& staging = audioStaging();
        std::lock_guard stagingLock(staging.mutex);
        staging.formatTag = uint32_t(info_.audioFormat);
        staging.frames = uint32_t(info_.sampleRate);
        staging.bitsPerSample = uint32_t(info_.bitsPerSample);
        staging.channels = uint32_t(info_.channels);
        staging.data.allocMemory(blockBytes_);
        std::memset(staging.data.data(), 0, blockBytes_);
        fillBlock(block, staging.data.data());

        Media::DecodedAudioBlock decoded;
        decoded.bytes = std::move(staging.data);
        decoded.formatTag = staging.formatTag;
        decoded.samples = staging.frames;
        decoded.bitsPerSample = staging.bitsPerSample;
        decoded.channels = staging.channels;
        auto result = std::make_shared<Media::AudioBlockBuffer>(decoded);
        staging.data = std::move(decoded.bytes);
        return result;
    }

    int32_t timeToFrame(double seconds) const override {
        if (info_.frameCount <= 0)
            return 0;
        const double frame = std::round(seconds * info_.videoRate / info_.videoScale);
        if (!(frame > 0)) // also NaN
            return 0;
        return int32_t(std::min(frame, double(info_.frameCount - 1)));
    }

private:
    void setUpVideo(const VideoStream& stream, std::vector<VideoEntry> index) {
        uint32_t length = stream.length;
        if (length > index.size()) {
            System::Log::info(kParsePlace, "invalid video frame num info.");
            length = uint32_t(index.size());
        }
        const Media::BitmapInfoHeader& bitmap = stream.bitmap;
        uint32_t format = 0;
        if (isPassThrough(bitmap.biCompression)) {
            format = passThroughFormat(bitmap.biCompression, bitmap.biBitCount);
            outputHeader_ = {40,
                             bitmap.biWidth,
                             std::abs(bitmap.biHeight),
                             1,
                             bitmap.biBitCount,
                             plainFourCC(bitmap.biCompression),
                             0,
                             0,
                             0,
                             0,
                             0};
            topDown_ = bitmap.biHeight < 0 && plainFourCC(bitmap.biCompression) == 0;
        } else {
            format = openVideoDecoder(stream);
        }
        if (length == 0 || format == 0)
            return;
        outputHeader_.biSizeImage =
            Media::dibStride(outputHeader_.biBitCount, uint32_t(outputHeader_.biWidth)) *
            uint32_t(outputHeader_.biHeight);
        videoIndex_ = std::move(index);
        if (!videoDecoder_)
            repeatEmptyFrames();
        else
            listDataFrames();
        info_.flags |= MediaInfo::kHasVideo;
        info_.frameCount = int32_t(std::min<uint32_t>(length, std::numeric_limits<int32_t>::max()));
        info_.videoFormat = format;
        info_.width = outputHeader_.biWidth;
        info_.height = outputHeader_.biHeight;
        info_.videoRate = int32_t(stream.rate);
        info_.videoScale = int32_t(stream.scale);
        info_.videoTracks = 1;
    }

    // The decoder's first output among YUY2, RGB 32 and RGB 24, as an image format; 0 when none.
    uint32_t openVideoDecoder(const VideoStream& stream) {
        auto decoder = std::make_unique<Media::VideoDecompressor>(stream.format);
        if (!decoder->open(stream.handler))
            return 0;
        if (!decoder->begin(fourCC("YUY2"), 16) && !decoder->begin(0, 32) && !decoder->begin(0, 24)) {
            decoder->end();
            return 0;
        }
        outputHeader_ = decoder->outputFormat();
        const uint32_t format = passThroughFormat(outputHeader_.biCompression, outputHeader_.biBitCount);
        if (format == 0) {
            decoder->end();
            return 0;
        }
        videoDecoder_ = std::move(decoder);
        return format;
    }

    void setUpAudio(AudioStream& stream, std::vector<AudioEntry> index, uint64_t bytes) {
        const uint64_t blocks = bytes / stream.blockSize;
        if (stream.length > blocks) {
            System::Log::info(kParsePlace, "invalid audio sample num info.");
            stream.length = uint32_t(blocks);
        }
        const WaveFormat& wave = stream.wave;
        uint64_t samples = stream.length;
        if (uint64_t(stream.rate) != uint64_t(stream.scale) * wave.samplesPerSec)
            samples = uint64_t(double(stream.length) / stream.rate * stream.scale * wave.samplesPerSec);

        uint16_t tag = stream.tag;
        uint32_t bits = wave.bitsPerSample;
        if (tag != kTagPcm && tag != kTagFloat) {
            auto decoder = std::make_unique<Media::AudioDecompressor>(stream.format);
            if (!decoder->open())
                return;
            audioDecoder_ = std::move(decoder);
            tag = kTagPcm;
            bits = 16;
        } else if (stream.blockSize != bits / 8 * wave.channels) {
            return; // the samples of a frame would not line up with the blocks
        }
        const bool accepted =
            (tag == kTagPcm && (bits == 16 || bits == 24)) || (tag == kTagFloat && bits == 32);
        if (!accepted || wave.channels > 2 || samples == 0) {
            audioDecoder_.reset();
            return;
        }
        audioIndex_ = std::move(index);
        rate_ = stream.rate;
        scale_ = stream.scale;
        blockSize_ = stream.blockSize;
        blockBytes_ = bits / 8 * wave.channels * wave.samplesPerSec;
        info_.flags |= MediaInfo::kHasAudio;
        info_.audioSamples = samples;
        info_.audioFormat = tag;
        info_.bitsPerSample = int32_t(bits);
        info_.channels = wave.channels;
        info_.sampleRate = int32_t(wave.samplesPerSec);
        info_.audioTracks = 1;
    }

    // An uncompressed frame of no data repeats the one before it: its entry takes that frame's data.
    void repeatEmptyFrames() {
        for (size_t i = 1; i < videoIndex_.size(); ++i) {
            if (videoIndex_[i].size == 0)
                videoIndex_[i] = videoIndex_[i - 1];
        }
    }

    void listDataFrames() {
        for (size_t i = 0; i < videoIndex_.size(); ++i) {
            if (videoIndex_[i].size != 0)
                dataFrames_.push_back(int32_t(i));
        }
    }

    // The frame's DIB rows through the staging buffer into the image; false when the frame is not whole
    // in the file.
    bool readRawInto(int32_t t, Cache::VideoWorkBuffer& staging, Media::ImageBuffer& image) {
        const VideoEntry& entry = videoIndex_[size_t(t)];
        const uint32_t bytes = outputHeader_.biSizeImage;
        if (entry.size < bytes || !insideFile(entry.position, bytes, fileSize_))
            return false;
        staging.data.allocMemory(bytes);
        readAt(videoFile_, entry.position, staging.data.data(), bytes);
        staging.header = outputHeader_;
        if (topDown_)
            flipRows(staging.data.data());
        image.convertFrom(outputHeader_, staging.data.data());
        return true;
    }

    // Frame t's picture converted straight into the image's rows. A picture that does not convert, or
    // whose conversion faults, is not taken as the decoder's place in the stream.
    bool decodeInto(int32_t t, Cache::VideoWorkBuffer& staging, Media::ImageBuffer& image) {
        if (!decodeUpTo(t, staging))
            return false;
        const int32_t held = heldPicture_;
        heldPicture_ = kNothingRead;
        if (!videoDecoder_->convertInto(image))
            return false;
        heldPicture_ = held;
        return true;
    }

    void flipRows(uint8_t* rows) const {
        const uint32_t stride = Media::dibStride(outputHeader_.biBitCount, uint32_t(outputHeader_.biWidth));
        const auto height = uint32_t(outputHeader_.biHeight);
        std::vector<uint8_t> swap(stride);
        for (uint32_t y = 0; y < height / 2; ++y) {
            uint8_t* top = rows + size_t(y) * stride;
            uint8_t* bottom = rows + size_t(height - 1 - y) * stride;
            std::memcpy(swap.data(), top, stride);
            std::memcpy(top, bottom, stride);
            std::memcpy(bottom, swap.data(), stride);
        }
    }

    // Pictures are numbered in the order they show, which is the order the codec gives them: the k-th
    // picture of the stream shows from the k-th frame of data on, and frames of no data show the
    // picture before them. -1 when frame t shows none.
    int32_t pictureAt(int32_t t) const {
        return int32_t(std::upper_bound(dataFrames_.begin(), dataFrames_.end(), t) - dataFrames_.begin()) - 1;
    }

    bool isKeyFrame(int32_t i) const {
        const VideoEntry& entry = videoIndex_[size_t(i)];
        return entry.size != 0 && !entry.delta;
    }

    // Decodes until the decoder holds the picture frame t shows: from the picture held, or from a key
    // frame, feeding on and draining at the end until that picture comes out. False when a frame up to
    // t is not in the file or does not decode.
    bool decodeUpTo(int32_t t, Cache::VideoWorkBuffer& staging) {
        const int32_t wanted = pictureAt(t);
        if (wanted < 0)
            return false;
        if (wanted == heldPicture_)
            return true;
        const bool continuing = continuesTo(wanted);
        heldPicture_ = kNothingRead;
        if (!continuing) {
            int32_t picture = 0;
            nextFed_ = startFor(wanted, staging, picture);
            nextPicture_ = picture;
            videoDecoder_->restart();
            drained_ = false;
        }
        for (;;) {
            if (videoDecoder_->takePicture(false)) {
                const int32_t picture = nextPicture_++;
                if (picture == wanted) {
                    heldPicture_ = wanted;
                    return true;
                }
                if (wanted - picture <= kKeptBehind)
                    keepPassed(picture);
            } else if (nextFed_ < int32_t(videoIndex_.size())) {
                const int32_t i = nextFed_++;
                if (!feed(i, staging)) {
                    // Past the wanted frame that ends the feeding, so the decoder gives what it holds.
                    nextFed_ = int32_t(videoIndex_.size());
                    if (i <= dataFrames_[size_t(wanted)])
                        return false;
                }
            } else if (!drained_) {
                videoDecoder_->drain();
                drained_ = true;
            } else {
                return false;
            }
        }
    }

    // Frames rendered side by side ask for neighbouring frames in any order. A picture decoded on the way
    // to one a little later is kept, so that asking for it next does not decode again from the key frame.
    void keepPassed(int32_t picture) {
        auto image = makeFrameImage(info_.videoFormat, uint32_t(info_.width), uint32_t(info_.height));
        if (!videoDecoder_->convertInto(*image))
            return;
        passed_[picture] = std::move(image);
        if (passed_.size() > size_t(kKeptBehind))
            passed_.erase(passed_.begin());
    }

    // A kept picture goes to its one reader: the image cache keeps it from there. Only a decoder keeps any.
    std::shared_ptr<Media::ImageBuffer> takePassed(int32_t t) {
        const auto kept = passed_.find(pictureAt(t));
        if (kept == passed_.end())
            return nullptr;
        std::shared_ptr<Media::ImageBuffer> image = std::move(kept->second);
        passed_.erase(kept);
        return image;
    }

    // Decoding on from the picture held reaches `wanted` with no key frame to start from on the way.
    bool continuesTo(int32_t wanted) const {
        if (heldPicture_ == kNothingRead || wanted < heldPicture_)
            return false;
        for (int32_t i = dataFrames_[size_t(heldPicture_)] + 1; i <= dataFrames_[size_t(wanted)]; ++i) {
            if (isKeyFrame(i))
                return false;
        }
        return true;
    }

    // The frame to decode from for picture `wanted`: the last key frame at or before the frame showing
    // it whose own picture does not show after it, or the first frame of data. `picture` gets the
    // number of that frame's picture.
    int32_t startFor(int32_t wanted, Cache::VideoWorkBuffer& staging, int32_t& picture) {
        const int32_t first = dataFrames_.front();
        int32_t start = dataFrames_[size_t(wanted)];
        for (;;) {
            while (start > first && !isKeyFrame(start))
                --start;
            picture = pictureOfKeyFrame(start, staging);
            if (picture <= wanted)
                return start;
            --start;
        }
    }

    // The number of the key frame's own picture: the frames of data before it, and the pictures after
    // it in the file that show before it (they lean on the frames before it too).
    int32_t pictureOfKeyFrame(int32_t key, Cache::VideoWorkBuffer& staging) {
        const int32_t own = pictureAt(key);
        const int32_t next = own + 1 < int32_t(dataFrames_.size()) ? dataFrames_[size_t(own + 1)] : -1;
        if (own == 0 || next < 0 || isKeyFrame(next))
            return own;
        const auto known = keyPictures_.find(key);
        if (known != keyPictures_.end())
            return known->second;
        const int32_t picture = own + leadingPictures(key, staging);
        keyPictures_[key] = picture;
        return picture;
    }

    // How many pictures right after a key frame do not come out when decoding starts at it. A growing
    // span of frames from the key frame on is fed and drained until the last frame fed gives its
    // picture, so the span holds all those that lean back, or until the span is the key frame's whole
    // group. Some codecs also drop a picture they hold back when drained early, which looks the same: a
    // count above 0 holds only when the next span gives it again.
    int32_t leadingPictures(int32_t key, Cache::VideoWorkBuffer& staging) {
        int32_t previous = -1;
        for (int32_t span = 4;; span *= 2) {
            const ProbeRun run = probe(key, span, staging);
            if (!run.whole && run.newest != run.fed - 1)
                continue;
            const int32_t leading = std::max(run.fed - run.pictures, 0);
            if (run.whole || leading == 0 || leading == previous)
                return leading;
            previous = leading;
        }
    }

    struct ProbeRun {
        int32_t fed = 0;      // frames of data
        int32_t pictures = 0; // that came out
        int32_t newest = -1;  // the latest frame fed whose picture came out, counted from the key frame
        bool whole = false;   // the span reached the next key frame, the end or a frame that does not decode
    };

    // Feeds up to `span` frames of data from the key frame, within its group, and drains the decoder.
    ProbeRun probe(int32_t key, int32_t span, Cache::VideoWorkBuffer& staging) {
        videoDecoder_->restart();
        ProbeRun run;
        auto take = [&] {
            while (videoDecoder_->takePicture(false)) {
                ++run.pictures;
                run.newest = std::max(run.newest, videoDecoder_->pictureSource());
            }
        };
        const auto frames = int32_t(videoIndex_.size());
        int32_t i = key;
        for (; i < frames && run.fed < span && !(i > key && isKeyFrame(i)); ++i) {
            if (videoIndex_[size_t(i)].size == 0)
                continue;
            if (!feed(i, staging)) {
                run.whole = true;
                break;
            }
            ++run.fed;
            take();
        }
        videoDecoder_->drain();
        take();
        run.whole = run.whole || i >= frames || isKeyFrame(i);
        return run;
    }

    // False when frame i is not whole in the file or the decoder refuses it.
    bool feed(int32_t i, Cache::VideoWorkBuffer& staging) {
        const VideoEntry& entry = videoIndex_[size_t(i)];
        if (entry.size == 0)
            return true;
        if (!insideFile(entry.position, entry.size, fileSize_))
            return false;
        staging.data.allocMemory(entry.size);
        readAt(videoFile_, entry.position, staging.data.data(), entry.size);
        return videoDecoder_->decode(staging.data.data(), int32_t(entry.size), entry.delta);
    }

    // Copies block b of the stream into `out` (blockBytes_ zeros); what the file lacks stays silent.
    void fillBlock(int32_t block, uint8_t* out) {
        uint32_t filled = 0;
        size_t next = 0;
        uint64_t within = 0;
        uint32_t before = 0; // decoded bytes to drop ahead of the block's first sample
        if (audioDecoder_ && block == lastBlock_ + 1) {
            filled = audioDecoder_->takeOutput(out, blockBytes_);
            next = nextChunk_;
        } else {
            const unsigned __int128 target = blockStart(block, before);
            if (target >= audioBytesEnd())
                return;
            const auto after =
                std::upper_bound(audioIndex_.begin(), audioIndex_.end(), uint64_t(target),
                                 [](uint64_t at, const AudioEntry& e) { return at < e.offset; });
            next = after == audioIndex_.begin() ? 0 : size_t(after - audioIndex_.begin()) - 1;
            within = uint64_t(target) - std::min(uint64_t(target), audioIndex_[next].offset);
            if (audioDecoder_)
                audioDecoder_->clearSource();
        }
        lastBlock_ = block;
        while (filled < blockBytes_ && next < audioIndex_.size()) {
            const AudioEntry& chunk = audioIndex_[next++];
            nextChunk_ = next;
            if (within >= chunk.size || !insideFile(chunk.position, chunk.size, fileSize_)) {
                within = 0;
                continue;
            }
            const auto rest = uint32_t(chunk.size - within);
            if (audioDecoder_) {
                readAt(audioFile_, chunk.position + within, audioDecoder_->insertSourceData(rest), rest);
                audioDecoder_->decode();
                before -= audioDecoder_->skipOutput(before);
                filled += audioDecoder_->takeOutput(out + filled, blockBytes_ - filled);
            } else {
                const uint32_t n = std::min(rest, blockBytes_ - filled);
                readAt(audioFile_, chunk.position + within, out + filled, n);
                filled += n;
            }
            within = 0;
        }
    }

    // The byte offset in the stream where block b starts. Codec blocks that decode to a known number of
    // samples place its first sample exactly: the offset is that of the codec block holding it, and
    // `before` gets the decoded bytes ahead of it. Otherwise it is the whole audio block the rate and
    // scale give, so that a rate and scale of no whole quotient neither drifts nor splits a block.
    unsigned __int128 blockStart(int32_t block, uint32_t& before) const {
        const uint32_t perBlock = audioDecoder_ ? audioDecoder_->samplesPerBlock() : 0;
        if (perBlock == 0)
            return (unsigned __int128)uint32_t(block) * rate_ / scale_ * blockSize_;
        const uint64_t first = uint64_t(uint32_t(block)) * uint32_t(info_.sampleRate);
        const uint64_t codecBlock = first / perBlock;
        before = uint32_t(first - codecBlock * perBlock) * uint32_t(info_.channels) * 2;
        return (unsigned __int128)codecBlock * blockSize_;
    }

    uint64_t audioBytesEnd() const {
        return audioIndex_.empty() ? 0 : audioIndex_.back().offset + audioIndex_.back().size;
    }

    static constexpr int32_t kNothingRead = -256;
    static constexpr int32_t kKeptBehind = 4; // pictures passed on the way that are kept

    const std::u16string name_ = AviFileReader::kName;
    MediaInfo info_;
    uint64_t fileSize_ = 0;

    std::mutex videoMutex_;
    System::File videoFile_;
    std::vector<VideoEntry> videoIndex_;
    Media::BitmapInfoHeader outputHeader_{}; // of the rows readVideo converts; biHeight positive
    bool topDown_ = false;                   // the file's RGB rows run top first
    std::unique_ptr<Media::VideoDecompressor> videoDecoder_;
    std::vector<int32_t> dataFrames_;                  // the frames that hold data, in order
    std::unordered_map<int32_t, int32_t> keyPictures_; // the number of a key frame's own picture
    int32_t heldPicture_ = kNothingRead;               // the number of the picture the decoder's output holds
    int32_t nextFed_ = 0;                              // the next frame the decoder is fed
    int32_t nextPicture_ = 0;                          // the number of the picture the decoder gives next
    bool drained_ = false;
    std::map<int32_t, std::shared_ptr<Media::ImageBuffer>> passed_; // by picture number

    std::mutex audioMutex_;
    System::File audioFile_;
    std::vector<AudioEntry> audioIndex_;
    uint32_t rate_ = 0, scale_ = 1, blockSize_ = 0;
    uint32_t blockBytes_ = 0; // one second of the decoded format
    std::unique_ptr<Media::AudioDecompressor> audioDecoder_;
    int32_t lastBlock_ = kNothingRead;
    size_t nextChunk_ = 0;
};

} // namespace

AviFileReader::AviFileReader()
    : InputPlugin(kName, std::u16string(kFilter, std::size(kFilter) - 1), u"", kFlag) {
}

std::shared_ptr<InputFile> AviFileReader::openFile(const std::u16string& path, int32_t) {
    try {
        auto file = std::make_shared<AviFileInput>();
        if (!file->open(path))
            return nullptr;
        return file;
    } catch (const std::exception&) {
        return nullptr; // logged where it was raised; the next reader may take the file
    }
}

} // namespace Plugin
