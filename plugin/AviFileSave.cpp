/*
 * Exports a scene to an AVI with one uncompressed video and one audio stream, split into several
 * RIFFs once a size limit is passed. The export thread pulls frames from the source and queues
 * them; a second thread appends them as chunks through one shared Writer, which records each
 * chunk's position. Headers first go out as zero-filled or JUNK blocks of final size, and closing
 * a RIFF adds its indexes and patches the real values in. The order is fixed: headers, frames,
 * queue drained, last RIFF closed, temporary file committed.
 */
#include "plugin/AviFileSave.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "core/WorkerThread.h"
#include "media/AudioBuffer.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/OutputHost.h"
#include "plugin/SaveTarget.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <exception>
#include <vector>

namespace Plugin {

namespace {

// Puts the first character in the lowest byte, so a little-endian write leaves the letters in
// reading order: "RIFF" becomes 0x46464952. The uint8_t casts stop a negative char from spreading
// its sign into the higher bytes.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

struct VideoType {
    const char16_t* name;
    uint32_t format;
};

// Compared exactly; any other text gives 24-bit RGB. The two 64-bit forms are reached only by editing
// the settings file.
constexpr VideoType videoTypes[] = {
    {u"YUY2", Media::Dxgi::YUY2},
    {u"RGBA64bit(PA64)", Media::Dxgi::R16G16B16A16_UNORM},
    {u"RGBA64bit(HF64)", Media::Dxgi::R16G16B16A16_FLOAT},
    {u"RGBA32bit", Media::Dxgi::B8G8R8A8_UNORM},
};

uint32_t videoFormatOf(const std::u16string& type) {
    for (const auto& entry : videoTypes) {
        if (type == entry.name)
            return entry.format;
    }
    return Media::Dxgi::B8G8R8X8_UNORM;
}

constexpr uint16_t kAudioChannels = 2;

struct AudioFormat {
    uint16_t tag;
    uint16_t bits;
    // Bytes of one sample across both channels: 16 bits give 16 * 2 / 8 = 4, 32 bits give 8.
    uint32_t blockSize() const { return bits * kAudioChannels / 8u; }
};

// The tag goes into the wave format: 3 is IEEE float, 1 is integer PCM. Text that matches nothing
// falls back to 16-bit PCM.
AudioFormat audioFormatOf(const std::u16string& type) {
    if (type == u"PCM(float)32bit")
        return {3, 32};
    return {1, 16};
}

#pragma pack(push, 1)
// These structs go to the file byte for byte, so field order and packing are the file format.
// Without the packing WaveFormat would grow from 18 to 20 bytes and the 64-bit base in
// StandardIndexHeader would move.
struct MainHeader {
    uint32_t microSecPerFrame, maxBytesPerSec, paddingGranularity, flags, totalFrames, initialFrames, streams,
        suggestedBufferSize, width, height, reserved[4];
};
struct StreamHeader {
    uint32_t type, handler, flags;
    uint16_t priority, language;
    uint32_t initialFrames, scale, rate, start, length, suggestedBufferSize, quality, sampleSize;
    int32_t frame[4];
};
struct WaveFormat {
    uint16_t formatTag, channels;
    uint32_t samplesPerSec, avgBytesPerSec;
    uint16_t blockAlign, bitsPerSample, extraSize;
};
struct SuperIndexEntry {
    uint64_t offset;
    uint32_t size, duration;
};
// One entry per RIFF, pointing at that RIFF's standard index for the stream. The array has a fixed
// size because its room is reserved in the header before the number of RIFFs is known.
struct SuperIndex {
    uint16_t longsPerEntry;
    uint8_t subType, type;
    uint32_t entriesInUse, chunkId, reserved[3];
    SuperIndexEntry entries[AviFileSaveFile::kMaxRiffs];
};
struct StandardIndexHeader {
    uint16_t longsPerEntry;
    uint8_t subType, type;
    uint32_t entriesInUse, chunkId;
    uint64_t baseOffset;
    uint32_t reserved;
};
struct StandardIndexEntry {
    uint32_t offset, size;
};
struct LegacyIndexEntry {
    uint32_t chunkId, flags, offset, length;
};
// Holds the list type and the nested dmlh chunk in one block, so the whole list body can be
// patched with one write.
struct OpenDmlHeader {
    uint32_t list, header, headerSize, totalFrames;
    uint8_t reserved[244];
};
#pragma pack(pop)
static_assert(sizeof(MainHeader) == 56 && sizeof(StreamHeader) == 64 && sizeof(WaveFormat) == 18);
// 24 bytes of fixed fields plus 16 per entry make 1624, which ties kMaxRiffs to 100. Changing that
// limit changes the header layout and this check.
static_assert(sizeof(SuperIndex) == 1624 && sizeof(StandardIndexHeader) == 24 &&
              sizeof(OpenDmlHeader) == 260);

constexpr uint32_t kVideoChunk = fourCC("00db");
constexpr uint32_t kAudioChunk = fourCC("01wb");
constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kHasIndexTrustType = 0x810;
constexpr uint64_t kAlignment = 2048;

// One written chunk of the current RIFF. The list is emptied when the next RIFF starts, since both
// index kinds cover a single RIFF.
struct ChunkEntry {
    uint64_t position; // of the chunk header
    uint32_t size;     // of the data, without padding
    uint16_t stream;   // 0 video, 1 audio
    uint8_t nonKey;
};

} // namespace

// The file being written, its headers and its bookkeeping. Every patch seeks back to the end.
struct AviFileSaveFile::Writer {
    System::File file;
    // Mirrors the end of the file. Appends must go through write, or patch would seek back to the
    // wrong place.
    uint64_t position = 0;

    // Where chunk and list headers start, not their data: patches of contents add 8 to skip the
    // code and size. The RIFF and movi positions follow the current RIFF; the others stay in the
    // first one.
    uint64_t riffPosition = 0, moviPosition = 0, avihPosition = 0;
    uint64_t videoStrhPosition = 0, audioStrhPosition = 0, odmlPosition = 0;
    uint64_t videoIndexPosition = 0, audioIndexPosition = 0;
    MainHeader mainHeader{};
    StreamHeader videoHeader{};
    StreamHeader audioHeader{};
    OpenDmlHeader odml{};
    SuperIndex videoIndex{};
    SuperIndex audioIndex{};

    uint64_t riffStart = 0;
    uint32_t riffChanges = 0;
    // Totals when the current RIFF began; subtracting them from the running totals gives the
    // duration its index entry needs.
    uint32_t videoBefore = 0, audioBefore = 0;
    // Stays false while the file fits in one RIFF, and such a file carries only the idx1 index.
    bool openDml = false;
    bool riffsFull = false;

    // Totals and maxima over the whole file, not reset at a RIFF change.
    uint32_t videoChunks = 0, audioSamples = 0, largestVideo = 0, largestAudio = 0;
    std::vector<ChunkEntry> chunks;

    uint32_t videoFormat = 0;
    uint32_t requestFormat = 0; // what the source is asked for
    Media::BitmapInfoHeader bitmap{};
    AudioFormat audio{};
    std::vector<uint8_t> rows; // one frame's DIB, reused

    void write(const void* data, uint32_t size) {
        file.write(data, size);
        position += size;
    }
    // Overwrites bytes already written and leaves position alone, so it must stay within space
    // that was reserved earlier.
    void patch(uint64_t at, const void* data, uint32_t size) {
        file.seek(int64_t(at), System::File::Origin::Begin);
        file.write(data, size);
        file.seek(int64_t(position), System::File::Origin::Begin);
    }
    void writeHeader(uint32_t code, uint32_t size) {
        const uint32_t header[] = {code, size};
        write(header, sizeof header);
    }
    // A chunk whose data is `size` bytes from `data`, or zeros when data is null.
    void writeChunk(uint32_t code, const void* data, uint32_t size) {
        writeHeader(code, size);
        if (data) {
            write(data, size);
        } else {
            const std::vector<uint8_t> zeros(size);
            write(zeros.data(), size);
        }
        // RIFF chunks start on even offsets. The pad byte is not counted in the size field: 5
        // bytes of data occupy 8 + 5 + 1 = 14.
        if (size % 2) {
            const uint8_t pad = 0;
            write(&pad, 1);
        }
    }
    // Writes the size as zero and returns the header's position, which closeList needs to fill the
    // size in later.
    uint64_t openList(uint32_t code, uint32_t type) {
        const uint64_t at = position;
        const uint32_t header[] = {code, 0, type};
        write(header, sizeof header);
        return at;
    }
    void closeList(uint64_t at) {
        // The size leaves out the 8 bytes of code and size but counts the type: a list opened at
        // 100 and closed at 400 stores 292.
        const auto size = uint32_t(position - at - 8);
        patch(at + 4, &size, sizeof size);
    }
    // The next movi list's first chunk starts on a multiple of the alignment.
    void openMovi() {
        // The 20 bytes are the JUNK header (8) and the movi list header (12). At position 5000 the
        // filler is 2048 - 5020 % 2048 = 1124 bytes, so the list starts at 6132 and its first
        // chunk at 6144. If the end is already aligned, a full 2048 bytes are inserted.
        const auto size = uint32_t(kAlignment - (position + 20) % kAlignment);
        writeChunk(fourCC("JUNK"), nullptr, size);
        moviPosition = openList(fourCC("LIST"), fourCC("movi"));
        assert((position % kAlignment) == 0);
    }
    void addChunk(uint32_t code, const void* data, uint32_t size, uint16_t stream) {
        // The entry is recorded first because writeChunk moves position past the chunk.
        chunks.push_back({position, size, stream, 0});
        writeChunk(code, data, size);
    }

    void writeHeaders(const ExportScene& scene, uint32_t frameCount);
    void writeVideo(const Media::ImageBuffer* image);
    // Whether the image's rows are the chunk's bytes as they stand.
    bool isDib(const Media::ImageBuffer& image) const {
        // The pitch test matters as much as the format: rows padded differently from the DIB would
        // be written skewed if the buffer were taken whole.
        return image.format == Media::Dxgi::DIB_B8G8R8 && bitmap.biBitCount == 24 &&
               image.width == uint32_t(bitmap.biWidth) && image.height == uint32_t(bitmap.biHeight) &&
               uint64_t(image.pitch) * image.height == bitmap.biSizeImage &&
               image.data.size() >= bitmap.biSizeImage;
    }
    void writeAudio(const Media::RawAudioBuffer& samples);
    void changeRiffChunk();
    void writeStandardIndex(SuperIndex& super, uint64_t superPosition, uint32_t code, uint16_t stream,
                            uint32_t duration);
    void closeRiff();
    void rewriteHeaders();
};

void AviFileSaveFile::Writer::writeHeaders(const ExportScene& scene, uint32_t frameCount) {
    const uint32_t block = audio.blockSize();
    // Truncated to whole microseconds: a rate of 30000 with a scale of 1001 gives 33366. The exact
    // ratio is kept in the video stream header. The rate must not be zero.
    mainHeader.microSecPerFrame = uint32_t(double(scene.scale) * 1000000.0 / double(scene.rate));
    mainHeader.flags = kHasIndexTrustType;
    mainHeader.streams = 2;
    mainHeader.width = scene.width;
    mainHeader.height = scene.height;
    videoHeader.type = fourCC("vids");
    videoHeader.handler = bitmap.biCompression;
    videoHeader.scale = uint32_t(scene.scale);
    videoHeader.rate = uint32_t(scene.rate);
    videoHeader.frame[2] = int32_t(scene.width);
    videoHeader.frame[3] = int32_t(scene.height);
    audioHeader.type = fourCC("auds");
    audioHeader.handler = audio.tag;
    // Rate divided by scale must give the sample rate, since the stream length is counted in
    // samples. 44100 Hz with a 4-byte block stores 176400 over 4.
    audioHeader.scale = block;
    audioHeader.rate = block * scene.sampleRate;
    audioHeader.sampleSize = block;
    const WaveFormat wave{
        audio.tag, kAudioChannels, scene.sampleRate, block * scene.sampleRate, uint16_t(block), audio.bits,
        0};
    // The 4 is the entry size in 32-bit units, matching the 16 bytes of SuperIndexEntry.
    videoIndex = {4, 0, 0, 0, kVideoChunk, {}, {}};
    audioIndex = {4, 0, 0, 0, kAudioChunk, {}, {}};
    // The 248 covers the frame total (4) and the reserved bytes (244) that follow the dmlh header.
    odml = {fourCC("odml"), fourCC("dmlh"), 248, 0, {}};

    riffPosition = openList(fourCC("RIFF"), fourCC("AVI "));
    const uint64_t hdrl = openList(fourCC("LIST"), fourCC("hdrl"));
    avihPosition = position;
    // Zeros for now; rewriteHeaders fills in this header and both strh chunks once counts and
    // largest sizes are known. The strf chunks are final as written here.
    writeChunk(fourCC("avih"), nullptr, sizeof mainHeader);

    uint64_t strl = openList(fourCC("LIST"), fourCC("strl"));
    videoStrhPosition = position;
    writeChunk(fourCC("strh"), nullptr, sizeof videoHeader);
    writeChunk(fourCC("strf"), &bitmap, sizeof bitmap);
    videoIndexPosition = position;
    // Reserved as JUNK so that readers skip it in a single-RIFF file. Its size already equals that
    // of the super index, so changing the four-letter code is enough to turn it into one.
    writeChunk(fourCC("JUNK"), nullptr, sizeof videoIndex);
    closeList(strl);

    strl = openList(fourCC("LIST"), fourCC("strl"));
    audioStrhPosition = position;
    writeChunk(fourCC("strh"), nullptr, sizeof audioHeader);
    writeChunk(fourCC("strf"), &wave, sizeof wave);
    audioIndexPosition = position;
    writeChunk(fourCC("JUNK"), nullptr, sizeof audioIndex);
    closeList(strl);

    odmlPosition = position;
    writeChunk(fourCC("JUNK"), nullptr, sizeof odml);
    closeList(hdrl);
    openMovi();
    // Each frame adds one video chunk and at most one audio chunk. This covers the first RIFF
    // without regrowing, and clearing the vector later keeps the capacity.
    chunks.reserve(size_t(frameCount) * 2);
}

// An image that did not render still gets its chunk, empty, so later frames keep their time.
void AviFileSaveFile::Writer::writeVideo(const Media::ImageBuffer* image) {
    uint32_t size = 0;
    const uint8_t* data = rows.data();
    // A matching image is written straight from its own buffer; other formats are first converted
    // into the reused rows buffer. With no image the size stays 0, so the data pointer is never
    // read.
    if (image && isDib(*image)) {
        size = bitmap.biSizeImage;
        data = image->data.data();
    } else if (image) {
        size = bitmap.biSizeImage;
        rows.resize(size);
        image->convertToDIB(bitmap, rows.data());
        data = rows.data();
    }
    largestVideo = std::max(largestVideo, size);
    ++videoChunks;
    addChunk(kVideoChunk, data, size, 0);
}

void AviFileSaveFile::Writer::writeAudio(const Media::RawAudioBuffer& samples) {
    assert(samples.blockAlign == audio.blockSize() && samples.formatTag == audio.tag);
    // Samples are counted per channel pair, so 1470 samples of 16-bit stereo make 1470 * 4 = 5880
    // bytes, while audioSamples grows by 1470.
    const uint32_t size = samples.samples * samples.blockAlign;
    largestAudio = std::max(largestAudio, size);
    audioSamples += samples.samples;
    addChunk(kAudioChunk, samples.data.data(), size, 1);
}

// Ends the current RIFF and starts the next. openDml must be set before closeRiff so that the
// first RIFF gets standard indexes too, and riffChanges must rise after it because zero marks the
// first RIFF.
void AviFileSaveFile::Writer::changeRiffChunk() {
    openDml = true;
    closeRiff();
    ++riffChanges;
    riffStart = position;
    videoBefore = videoChunks;
    audioBefore = audioSamples;
    chunks.clear();
    // Each closed RIFF used one super index entry, so after the 100th there is no room for
    // another. Throwing before the next RIFF is opened leaves no half-written list behind;
    // riffsFull tells save that this is the case.
    if (riffChanges == kMaxRiffs) {
        riffsFull = true;
        throw System::Error::withNote("Plugin::AviFileSaveFile::changeRiffChunk",
                                      "exceeded super index entry max.");
    }
    riffPosition = openList(fourCC("RIFF"), fourCC("AVIX"));
    openMovi();
}

void AviFileSaveFile::Writer::writeStandardIndex(SuperIndex& super, uint64_t superPosition, uint32_t code,
                                                 uint16_t stream, uint32_t duration) {
    std::vector<StandardIndexEntry> entries;
    // Offsets count from the first byte after the movi list header and point at chunk data, not at
    // its header, so the first chunk gets 8. They are 32-bit, which holds only while a RIFF stays
    // below 4 GiB.
    const uint64_t base = moviPosition + 12;
    for (const auto& chunk : chunks) {
        if (chunk.stream == stream)
            entries.push_back({uint32_t(chunk.position + 8 - base), chunk.size});
    }
    const auto size = uint32_t(sizeof(StandardIndexHeader) + entries.size() * sizeof(StandardIndexEntry));
    assert(super.entriesInUse < kMaxRiffs);
    // Position must be read before the index is written, as it is where the index chunk will
    // start. The duration is in frames for video and in samples for audio.
    super.entries[super.entriesInUse++] = {position, size, duration};
    patch(superPosition + 8, &super, sizeof super);

    const StandardIndexHeader header{2, 0, 1, uint32_t(entries.size()), code, base, 0};
    writeHeader(code == kVideoChunk ? fourCC("ix00") : fourCC("ix01"), size);
    write(&header, sizeof header);
    write(entries.data(), uint32_t(entries.size() * sizeof(StandardIndexEntry)));
}

// The steps follow the nesting: standard indexes lie inside the movi list, so they come before it
// is closed; idx1 lies beside it, so it comes after; the RIFF size covers both.
void AviFileSaveFile::Writer::closeRiff() {
    const bool first = riffChanges == 0;
    if (openDml) {
        if (first) {
            const uint32_t indx = fourCC("indx");
            patch(videoIndexPosition, &indx, sizeof indx);
            patch(audioIndexPosition, &indx, sizeof indx);
        }
        writeStandardIndex(videoIndex, videoIndexPosition, kVideoChunk, 0, videoChunks - videoBefore);
        writeStandardIndex(audioIndex, audioIndexPosition, kAudioChunk, 1, audioSamples - audioBefore);
    }
    closeList(moviPosition);
    // Only the first RIFF gets an idx1, for readers that do not know OpenDML. Its offsets count
    // from the movi type code at moviPosition + 8 and point at chunk headers, so the first chunk
    // gets 4.
    if (first) {
        std::vector<LegacyIndexEntry> entries;
        entries.reserve(chunks.size());
        for (const auto& chunk : chunks) {
            entries.push_back({chunk.stream == 0 ? kVideoChunk : kAudioChunk, kKeyFrame,
                               uint32_t(chunk.position - (moviPosition + 8)), chunk.size});
        }
        writeChunk(fourCC("idx1"), entries.data(), uint32_t(entries.size() * sizeof(LegacyIndexEntry)));
    }
    closeList(riffPosition);
    rewriteHeaders();
}

// Runs at each RIFF close, so the headers match what has been written up to that point.
void AviFileSaveFile::Writer::rewriteHeaders() {
    const bool first = riffChanges == 0;
    if (first) {
        // The main header counts only the frames of the first RIFF and is not touched again. The
        // total over all RIFFs goes into the OpenDML header and the video stream length.
        mainHeader.totalFrames = videoChunks;
        patch(avihPosition + 8, &mainHeader, sizeof mainHeader);
    }
    if (openDml) {
        if (first) {
            const uint32_t list = fourCC("LIST");
            // The reserved block already has the list's size, so replacing JUNK by LIST activates
            // it.
            patch(odmlPosition, &list, sizeof list);
        }
        odml.totalFrames = videoChunks;
        patch(odmlPosition + 8, &odml, sizeof odml);
    }
    videoHeader.length = videoChunks;
    videoHeader.suggestedBufferSize = largestVideo;
    patch(videoStrhPosition + 8, &videoHeader, sizeof videoHeader);
    audioHeader.length = audioSamples;
    audioHeader.suggestedBufferSize = largestAudio;
    patch(audioStrhPosition + 8, &audioHeader, sizeof audioHeader);
}

AviFileSave::AviFileSave()
    : OutputPlugin(kName, filterText(kFilter, std::size(kFilter)), u"", kFlag), config(section.c_str()),
      videoTypeParameter(config, "VideoType", &videoType, u"RGB24bit"),
      audioTypeParameter(config, "AudioType", &audioType, u"PCM16bit") {
    videoTypeParameter.reset();
    audioTypeParameter.reset();
}

void AviFileSave::loadSetting(const System::IniFile& document) {
    config.load(document);
}

void AviFileSave::saveSetting(System::IniFile& document) const {
    config.save(document);
}

std::u16string AviFileSave::getSettingText() const {
    return u"Video: " + videoType + u" / Audio: " + audioType;
}

void AviFileSave::showSetting(OutputHost& host) {
    static const std::vector<std::u16string> videoChoices{u"RGB24bit", u"RGBA32bit", u"YUY2"};
    static const std::vector<std::u16string> audioChoices{u"PCM16bit", u"PCM(float)32bit"};
    // The first entry unless one is the stored text: a text no entry has is replaced by what OK decides.
    const auto indexOf = [](const std::vector<std::u16string>& choices, const std::u16string& value) {
        const auto found = std::find(choices.begin(), choices.end(), value);
        return found == choices.end() ? 0 : int(found - choices.begin());
    };
    const auto chosen =
        host.chooseFromLists(name, {{u"Video", videoChoices, indexOf(videoChoices, videoType)},
                                    {u"Audio", audioChoices, indexOf(audioChoices, audioType)}});
    if (!chosen)
        return;
    assert(chosen->size() == 2);
    // The cast turns a negative index into a huge one, so this single test keeps the old setting
    // for any index outside the list.
    if (size_t((*chosen)[0]) < videoChoices.size())
        videoType = videoChoices[size_t((*chosen)[0])];
    if (size_t((*chosen)[1]) < audioChoices.size())
        audioType = audioChoices[size_t((*chosen)[1])];
}

std::shared_ptr<OutputFile> AviFileSave::createFile(OutputHost& host, const ExportScene& scene,
                                                    ExportSource& source) {
    auto path = host.askSavePath(*this, {});
    if (!path)
        return nullptr;
    const ExportRange range = ExportRange::of(scene);
    return makeFile(std::move(*path), scene, source, range.start, range.count);
}

std::unique_ptr<AviFileSaveFile> AviFileSave::makeFile(std::u16string path, const ExportScene& scene,
                                                       ExportSource& source, int32_t startFrame,
                                                       int32_t frameCount) const {
    // The type strings are copied into the file object, so settings changed during an export do
    // not affect it.
    return std::make_unique<AviFileSaveFile>(std::move(path), scene, source, startFrame, frameCount,
                                             videoType, audioType);
}

AviFileSaveFile::AviFileSaveFile(std::u16string path, const ExportScene& scene, ExportSource& source,
                                 int32_t startFrame, int32_t frameCount, std::u16string videoType,
                                 std::u16string audioType)
    : OutputFile(std::move(path), scene, source, startFrame, frameCount), videoType(std::move(videoType)),
      audioType(std::move(audioType)) {
}

AviFileSaveFile::~AviFileSaveFile() = default;

void AviFileSaveFile::save() {
    // Declared outside the try block, so it outlives the file thread and the catch block can still
    // read riffsFull after that thread has been stopped.
    Writer w;
    w.videoFormat = videoFormatOf(videoType);
    // 24-bit frames come in the file's row order when the source can make them so.
    w.requestFormat = w.videoFormat == Media::Dxgi::B8G8R8X8_UNORM && source.givesDibRows()
                          ? Media::Dxgi::DIB_B8G8R8
                          : w.videoFormat;
    w.audio = audioFormatOf(audioType);
    // Built from the stored format, not the requested one, so the file's header is the same
    // whether or not the source delivers DIB rows.
    Media::ImageBuffer::getBitmapInfoHeader(w.bitmap, w.videoFormat, scene.width, scene.height);

    source.setBufferSize(kReadAhead, kReadAhead);
    SaveTarget target(savePath);
    w.file.open(target.temporaryPath(), System::File::Write);
    try {
        w.writeHeaders(scene, uint32_t(std::max(frameCount, 0)));
        writeFrames(w);
        w.closeRiff();
    } catch (...) {
        // At the super index's limit the file holds only complete RIFFs and is kept.
        if (!w.riffsFull)
            throw;
        // The file is closed before the commit here too. The error is then thrown on, so the
        // caller learns that the export is incomplete although the file is kept.
        w.file.close();
        target.commit();
        throw;
    }
    w.file.close();
    target.commit();
}

// Writes the frames the export worker hands over, in order, on a thread of its own, so that the worker
// gets the next frame while one is converted and written. The writer belongs to this thread until
// finish returns; the first error ends the writing, and the worker throws it at its next hand-over.
class AviFileSaveFile::FileThread {
public:
    FileThread(Writer& w, uint64_t riffLimit) : w_(w), riffLimit_(riffLimit) {
        // The bound limits how many frames wait in memory when writing is slower than rendering.
        thread_.bound().setMax(kWriteQueue);
    }
    // After an error, or an exception of the worker's own: what is still queued is dropped.
    ~FileThread() { thread_.stop(); }
    // Queued tasks hold this object's address, so it must not be copied.
    FileThread(const FileThread&) = delete;
    FileThread& operator=(const FileThread&) = delete;

    // Waits while the queue is full.
    void push(std::shared_ptr<Media::ImageBuffer> image, std::shared_ptr<Media::RawAudioBuffer> samples) {
        // Reports a failure of an earlier frame, which may lie several hand-overs back.
        rethrow();
        thread_.pushTask(0, [this, image = std::move(image), samples = std::move(samples)] {
            if (failed_.load())
                return;
            try {
                w_.writeVideo(image.get());
                if (samples)
                    w_.writeAudio(*samples);
                // Tested after both chunks so that a frame's picture and sound stay in one RIFF.
                // The limit can therefore be passed by up to one frame, and indexes come on top,
                // so it needs a margin.
                if (w_.position - w_.riffStart >= riffLimit_)
                    w_.changeRiffChunk();
            } catch (...) {
                error_ = std::current_exception();
                failed_.store(true);
            }
        });
    }

    // Returns once every frame handed over is written; the writer is the caller's again.
    void finish() {
        // The wait comes first: an error in one of the last queued frames would otherwise go
        // unnoticed.
        thread_.waitAll();
        rethrow();
    }

private:
    void rethrow() {
        if (failed_.load())
            std::rethrow_exception(error_);
    }

    Writer& w_;
    const uint64_t riffLimit_;
    std::exception_ptr error_; // written before failed_ is set
    std::atomic<bool> failed_{false};
    // Declared last so that it is destroyed first, while the error fields its tasks use still
    // exist.
    Worker::WorkerThread thread_{"AviFileWriter"};
};

void AviFileSaveFile::writeFrames(Writer& w) {
    const auto total = uint32_t(std::max(frameCount, 0));
    FileThread file(w, riffLimit);
    bool aborted = false;
    for (uint32_t i = 0; i < total; ++i) {
        // Checked before a frame is requested, so an abort does not wait for another render.
        if (isAborted()) {
            aborted = true;
            break;
        }
        setProgress(i, total);
        const int32_t frame = startFrame + int32_t(i);
        auto image = source.getVideoFrame(frame, w.requestFormat);
        // A frame without audio passes null and gets no audio chunk. The tag selects the sample
        // format, which writeAudio asserts.
        file.push(std::move(image), source.getAudioFrame(frame, w.audio.tag));
    }
    // An aborted export still writes the frames it took, so the file ends where the user stopped it.
    file.finish();
    if (!aborted)
        setProgress(total, total);
}

} // namespace Plugin
