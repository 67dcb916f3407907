#include "media/Decompressor.h"

#include "core/Error.h"

namespace Media {

bool VideoDecompressor::open(uint32_t) {
    return false;
}

bool VideoDecompressor::begin(uint32_t, uint16_t) {
    return false;
}

bool VideoDecompressor::decode(const uint8_t*, int32_t, bool) {
    return false;
}

void VideoDecompressor::end() {
    output_.clear();
}

bool AudioDecompressor::open() {
    return false;
}

uint8_t* AudioDecompressor::insertSourceData(uint32_t n) {
    if (uint64_t(sourceLength_) + n > source_.size())
        throw System::Error::withNote("Media::AudioDecompressor::insertSourceData",
                                      "not enough source buffer.");
    uint8_t* at = source_.data() + sourceLength_;
    sourceLength_ += n;
    return at;
}

void AudioDecompressor::clearSource() {
    sourceLength_ = 0;
}

void AudioDecompressor::decode() {
}

uint32_t AudioDecompressor::takeOutput(uint8_t*, uint32_t) {
    return 0;
}

void AudioDecompressor::close() {
    source_.clear();
    sourceLength_ = 0;
}

} // namespace Media
