#pragma once

#include "support/ImageBytes.h"

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// Beside the hostile shapes the image tests build (a PNG chunk claiming more than the file holds, a
// progressive JPEG of scans repeated without end, headers claiming huge pictures), a large picture in a
// small file.
namespace Bench {

// A PNG of width × height black RGB pixels, compressed.
inline std::string blackPng(uint32_t width, uint32_t height) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const std::vector<uint8_t> row(size_t(width) * 3 + 1, 0);
    std::vector<uint8_t> out(1 << 20);
    std::string data;
    for (uint32_t y = 0; y < height; ++y) {
        stream.next_in = const_cast<uint8_t*>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    using namespace TestSupport;
    return pngSignature + pngHeader(width, height, 2) + pngChunk("IDAT", data) + pngChunk("IEND", "");
}

} // namespace Bench
