/*
 * Turns compressed video frames into DIB rows and audio packets into 16-bit PCM through the
 * platform's codecs. Video runs open, begin, then decode with takePicture, and convertInto if the
 * picture is wanted in an image; the steps after begin do nothing until it has succeeded. Audio
 * runs open, then insertSourceData, decode and takeOutput or skipOutput, with the undecoded tail
 * carried over to the next round. Both classes send their decoding calls through runGuarded, which
 * keeps a fault flag for each decoder.
 */
#include "media/Decompressor.h"

#include "core/Error.h"
#include "core/Guard.h"
#include "platform/codec/Decoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace Media {

namespace {

constexpr const char* kVideoFunction = "ICSendMessage";
constexpr const char* kVideoPlace = "Media::VideoDecompressor::decode";
constexpr const char* kAudioFunction = "acmStreamConvert";
constexpr const char* kAudioPlace = "Media::AudioDecompressor::decode";

constexpr uint32_t kYuy2 = 0x32595559; // "YUY2"

using Output = Platform::Codec::VideoDecoder::Output;

// The bit count must match as well as the compression: YUY2 with 32 bits gives nothing. begin()
// stores only a pair found here, which is why takePicture() and convertInto() dereference the
// result untested.
std::optional<Output> outputOf(uint32_t compression, uint16_t bitCount) {
    if (compression == kYuy2 && bitCount == 16)
        return Output::Yuy2;
    if (compression == 0 && bitCount == 32)
        return Output::Bgra;
    if (compression == 0 && bitCount == 24)
        return Output::Bgr;
    return std::nullopt;
}

// Bytes 14 and 15 of a BitmapInfoHeader hold its bit count, low byte first: 0x18, 0x00 gives 24. A
// shorter format gives 0, which outputOf() matches to nothing, so begin() fails.
uint16_t sourceBitCount(const std::vector<uint8_t>& format) {
    return format.size() >= 16 ? uint16_t(format[14] | format[15] << 8) : 0;
}

// Runs a codec call in the guard, opening the codec afresh first when an earlier call faulted.
template <class Decoder, class F>
auto runGuarded(Decoder& decoder, bool& faulted, const std::function<void()>& seam, F&& call,
                const char* function, const char* place) {
    auto body = [&] {
        // The reopening happens inside the guarded body, so a fault in it is reported like one in
        // the call itself, and the handler below sets the cleared flag again.
        if (faulted) {
            faulted = false;
            decoder.reopen();
        }
        if (seam)
            seam();
        return call();
    };
    try {
        return System::Error::callGuarded(body, function, place);
    } catch (...) {
        // Set for whatever is thrown, the seam's exceptions included, because nothing tells how
        // far the codec got.
        faulted = true;
        throw;
    }
}

} // namespace

template <class F> auto VideoDecompressor::guarded(F&& call) {
    return runGuarded(*decoder_, faulted_, seam_, std::forward<F>(call), kVideoFunction, kVideoPlace);
}

VideoDecompressor::VideoDecompressor(std::vector<uint8_t> format) : format_(std::move(format)) {
}

VideoDecompressor::~VideoDecompressor() = default;

bool VideoDecompressor::open(uint32_t handler) {
    decoder_ = std::make_unique<Platform::Codec::VideoDecoder>(format_);
    if (decoder_->open(handler))
        return true;
    // begin() tests the pointer, so a decoder that did not open must not stay.
    decoder_.reset();
    return false;
}

bool VideoDecompressor::begin(uint32_t compression, uint16_t bitCount) {
    if (!decoder_)
        return false;
    if (bitCount == 0)
        bitCount = sourceBitCount(format_);
    const std::optional<Output> output = outputOf(compression, bitCount);
    if (!output || !decoder_->accepts(*output))
        return false;
    const auto width = uint32_t(decoder_->width());
    const auto height = uint32_t(decoder_->height());
    outputFormat_ = {40,
                     int32_t(width),
                     int32_t(height),
                     1,
                     bitCount,
                     compression,
                     dibStride(bitCount, width) * height,
                     0,
                     0,
                     0,
                     0};
    // Set last: the later methods test only this flag before they use decoder_ and outputFormat_.
    begun_ = true;
    return true;
}

void VideoDecompressor::restart() {
    if (!begun_)
        return;
    // Cleared before the flush, so that output() is null even when the flush throws.
    converted_ = false;
    guarded([&] { decoder_->flush(); });
}

bool VideoDecompressor::decode(const uint8_t* data, int32_t size, bool notKeyFrame) {
    if (!begun_ || size < 0)
        return false;
    // An empty frame counts as success and never reaches the codec; a negative size is refused
    // above.
    if (size == 0)
        return true;
    return guarded([&] { return decoder_->send(data, size_t(size), !notKeyFrame); }) >= 0;
}

void VideoDecompressor::drain() {
    if (!begun_)
        return;
    guarded([&] { return decoder_->drain(); });
}

bool VideoDecompressor::takePicture(bool keep) {
    if (!begun_)
        return false;
    // Cleared before the codec is asked, so a missing picture or a fault leaves output() null.
    // Without `keep`, the picture kept earlier stays readable.
    if (keep)
        converted_ = false;
    pictureSource_ = -1;
    return guarded([&] {
        if (decoder_->receive() <= 0)
            return false;
        const int64_t source = decoder_->pictureSource();
        // A source number that does not fit 32 bits counts as unknown: 3000000000 becomes -1.
        pictureSource_ = source >= 0 && source <= INT32_MAX ? int32_t(source) : -1;
        if (!keep)
            return true;
        output_.allocMemory(outputFormat_.biSizeImage);
        const Output output = *outputOf(outputFormat_.biCompression, outputFormat_.biBitCount);
        // A failed conversion still returns true, since the picture has been taken; the caller
        // learns of it from a null output().
        converted_ = decoder_->convert(output, output_.data()) == 0;
        return true;
    });
}

bool VideoDecompressor::convertInto(ImageBuffer& image) {
    if (!begun_)
        return false;
    assert(image.width == uint32_t(outputFormat_.biWidth) &&
           image.height == uint32_t(outputFormat_.biHeight));
    const Output output = *outputOf(outputFormat_.biCompression, outputFormat_.biBitCount);
    return guarded([&] {
        // YUY2 and 32-bit rows are the image's rows; 24-bit rows are widened through output().
        if (output != Output::Bgr)
            return decoder_->convertRows(output, image.row(0), std::ptrdiff_t(image.pitch)) == 0;
        output_.allocMemory(outputFormat_.biSizeImage);
        if (decoder_->convert(output, output_.data()) != 0)
            return false;
        image.convertFrom(outputFormat_, output_.data());
        return true;
    });
}

void VideoDecompressor::end() {
    begun_ = false;
    converted_ = false;
    decoder_.reset();
}

// ---------------------------------------------------------------------------------------------------

template <class F> auto AudioDecompressor::guarded(F&& call) {
    return runGuarded(*decoder_, faulted_, seam_, std::forward<F>(call), kAudioFunction, kAudioPlace);
}

AudioDecompressor::AudioDecompressor(std::vector<uint8_t> format) : format_(std::move(format)) {
}

AudioDecompressor::~AudioDecompressor() = default;

bool AudioDecompressor::open() {
    if (format_.empty())
        return false;
    // Moved into decoder_ only as the last step, so a failed open leaves the members as they were.
    auto decoder = std::make_unique<Platform::Codec::AudioDecoder>(format_);
    if (!decoder->open())
        return false;
    // Two bytes per sample: stereo at 48000 Hz makes 2 * 2 * 48000 = 192000 bytes a second, and so
    // a source of 384000.
    const uint32_t bytesPerSecond = uint32_t(decoder->channels()) * 2 * decoder->sampleRate();
    source_.allocMemory(2 * bytesPerSecond);
    destination_.reserve(2 * bytesPerSecond);
    sourceLength_ = 0;
    decoder_ = std::move(decoder);
    return true;
}

uint8_t* AudioDecompressor::insertSourceData(uint32_t n) {
    // Added in 64 bits, since a 32-bit sum could wrap: 100 + 0xFFFFFFFF would come out as 99 and
    // pass.
    if (uint64_t(sourceLength_) + n > source_.size())
        throw System::Error::withNote("Media::AudioDecompressor::insertSourceData",
                                      "not enough source buffer.");
    uint8_t* at = source_.data() + sourceLength_;
    // The bytes count as present from here on, so the caller must fill all n of them before
    // decode().
    sourceLength_ += n;
    return at;
}

void AudioDecompressor::clearSource() {
    sourceLength_ = 0;
    destination_.clear();
    taken_ = 0;
    if (decoder_)
        guarded([&] { decoder_->flush(); });
}

void AudioDecompressor::decode() {
    if (!decoder_)
        return;
    // destination_ and taken_ are reset together, which keeps taken_ within the size that
    // takeOutput() and skipOutput() subtract it from.
    destination_.clear();
    taken_ = 0;
    size_t consumed = 0;
    int result = 0;
    try {
        result =
            guarded([&] { return decoder_->decode(source_.data(), sourceLength_, consumed, destination_); });
    } catch (...) {
        sourceLength_ = 0; // what the faulted call was given is not fed again
        throw;
    }
    if (result < 0) {
        sourceLength_ = 0;
        throw System::Error::withNoteFormat(kAudioPlace, "acmStreamConvert failed.", u"MMRESULT = %d",
                                            result);
    }
    assert(consumed <= sourceLength_);
    // The two ranges may overlap, hence memmove. With 900 of 1000 bytes consumed, the last 100
    // move to the front and the next insert goes behind them.
    std::memmove(source_.data(), source_.data() + consumed, sourceLength_ - consumed);
    sourceLength_ -= uint32_t(consumed);
}

uint32_t AudioDecompressor::takeOutput(uint8_t* destination, uint32_t wanted) {
    // With 500 bytes decoded and 400 taken, a wish for 300 gives 100; a short count means that
    // decode() must run again.
    const auto n = uint32_t(std::min<size_t>(wanted, destination_.size() - taken_));
    if (n)
        std::memcpy(destination, destination_.data() + taken_, n);
    taken_ += n;
    return n;
}

uint32_t AudioDecompressor::skipOutput(uint32_t wanted) {
    const auto n = uint32_t(std::min<size_t>(wanted, destination_.size() - taken_));
    taken_ += n;
    return n;
}

uint32_t AudioDecompressor::samplesPerBlock() const {
    return decoder_ ? decoder_->samplesPerBlock() : 0;
}

// format_ stays, so open() can make a decoder again.
void AudioDecompressor::close() {
    decoder_.reset();
    source_ = System::DataBuffer();
    sourceLength_ = 0;
    destination_ = {};
    taken_ = 0;
}

} // namespace Media
