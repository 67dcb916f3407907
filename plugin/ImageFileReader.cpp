#include "plugin/ImageFileReader.h"

#include "core/BusyNote.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "platform/image/ImageFile.h"
#include "plugin/InputStaging.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace Plugin {

namespace {

using namespace std::string_literals;

// Larger pictures would not fit the 32-bit sizes of the image buffers.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Where a picture's rows lie in its file and how they run.
struct RowLayout {
    uint32_t format = 0; // 87 (32-bit) or 88 (24-bit)
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offset = 0; // of the first stored row
    uint32_t stride = 0; // bytes from one stored row to the next
    bool topFirst = false;
};

uint32_t bitsOf(uint32_t format) {
    return format == Media::Dxgi::B8G8R8A8_UNORM ? 32 : 24;
}

constexpr char kOpenPlace[] = "Plugin::ImageFileReader::open";

// Checked against the file: every row lies inside it, and the image fits its buffer. `kind` names the
// file type in the reason logged when it does not.
bool fitsFile(const RowLayout& layout, uint64_t fileSize, const char* kind) {
    if (layout.width == 0 || layout.height == 0 ||
        uint64_t(layout.width) * layout.height * 4 > kMaxImageBytes) {
        System::Log::info(kOpenPlace, "invalid %s size. width=%u height=%u", kind, layout.width,
                          layout.height);
        return false;
    }
    const uint64_t rowBytes = uint64_t(layout.stride) * layout.height;
    if (uint64_t(layout.offset) + rowBytes > fileSize) {
        System::Log::info(kOpenPlace, "%s rows past the file end. offset=%u rows=%llu file size=%llu", kind,
                          layout.offset, (unsigned long long)rowBytes, (unsigned long long)fileSize);
        return false;
    }
    return true;
}

// A stored row as 4 bytes a pixel: 24-bit rows get `fourth` as their fourth byte.
void widenRow(const RowLayout& layout, const uint8_t* in, uint8_t* out, uint8_t fourth) {
    if (layout.format == Media::Dxgi::B8G8R8A8_UNORM) {
        std::memcpy(out, in, size_t(layout.width) * 4);
        return;
    }
    for (uint32_t x = 0; x < layout.width; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = fourth;
    }
}

// A picture above the memory bound, read one stored row at a time, top row first, into an area scaler;
// the same WARN as the platform's reader gives.
std::shared_ptr<Media::ImageBuffer> readScaledRows(const std::u16string& path, const RowLayout& layout,
                                                   Platform::Image::Size size) {
    System::Log::warn("Plugin::ImageFileReader::readVideo",
                      u"picture larger than memory allows, read scaled down : %s (%dx%d -> %dx%d)",
                      path.c_str(), int(layout.width), int(layout.height), int(size.width), int(size.height));
    try {
        System::File file;
        file.open(path, System::File::Read);
        auto image = Media::ImageBuffer::make(layout.format, size.width, size.height);
        Platform::Image::AreaScaler scaler({layout.width, layout.height}, size, image->data.data(),
                                           image->pitch);
        std::vector<uint8_t> stored(layout.stride);
        std::vector<uint8_t> row(size_t(layout.width) * 4);
        for (uint32_t y = 0; y < layout.height; ++y) {
            const uint32_t index = layout.topFirst ? y : layout.height - 1 - y;
            file.seek(int64_t(layout.offset) + int64_t(index) * layout.stride, System::File::Origin::Begin);
            file.readBlock(stored.data(), layout.stride);
            // Opaque, as the area scaler weighs colours by the fourth byte.
            widenRow(layout, stored.data(), row.data(), 0xFF);
            scaler.addRow(row.data());
            if ((y + 1) % Platform::Image::bandRows == 0)
                System::markProgress();
        }
        return image;
    } catch (const std::exception&) {
        // The failure's report has logged it; the frame stays empty.
        return nullptr;
    }
}

// Reads the stored rows into the staging buffer and copies them top row first; null on any failure.
std::shared_ptr<Media::ImageBuffer> readRows(const std::u16string& path, const RowLayout& layout) {
    const Platform::Image::Size size = Platform::Image::readSize({layout.width, layout.height});
    if (size.width != layout.width || size.height != layout.height)
        return readScaledRows(path, layout, size);
    Cache::VideoWorkBuffer& staging = inputVideoStaging();
    std::lock_guard lock(staging.mutex);
    try {
        System::File file;
        file.open(path, System::File::Read);
        file.seek(layout.offset, System::File::Origin::Begin);
        Media::ImageBuffer::getBitmapInfoHeader(staging.header, layout.format, layout.width, layout.height);
        staging.data.allocMemory(layout.stride * layout.height);
        file.readBlock(staging.data.data(), staging.data.size());
        auto image = Media::ImageBuffer::make(layout.format, layout.width, layout.height);
        for (uint32_t y = 0; y < layout.height; ++y) {
            const uint32_t stored = layout.topFirst ? y : layout.height - 1 - y;
            widenRow(layout, staging.data.data() + size_t(stored) * layout.stride, image->row(y), 0);
        }
        return image;
    } catch (const std::exception&) {
        // The failure's report has logged it; the frame stays empty.
        return nullptr;
    }
}

// A picture of one frame whose rows are read from the file on every request.
class RowImageFile : public InputFile {
public:
    RowImageFile(std::u16string path, const RowLayout& layout) : path_(std::move(path)), layout_(layout) {
        info_.flags = MediaInfo::kHasVideo;
        info_.frameCount = 1;
        info_.videoFormat = layout.format;
        info_.width = static_cast<int32_t>(layout.width);
        info_.height = static_cast<int32_t>(layout.height);
        info_.videoRate = 1;
        info_.videoScale = 1;
        info_.videoTracks = 1;
    }

    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override { return readRows(path_, layout_); }

private:
    const std::u16string path_;
    const RowLayout layout_;
};

// Reads exactly `size` bytes from the start; false when the file is shorter, with the reason logged, or
// cannot be read (its report has logged it).
bool readHead(const std::u16string& path, uint8_t* bytes, uint32_t size, const char* kind) {
    try {
        System::File file;
        file.open(path, System::File::Read);
        const uint64_t fileSize = file.size();
        if (fileSize < size) {
            System::Log::info(kOpenPlace, "%s header past the file end. header=%u file size=%llu", kind, size,
                              (unsigned long long)fileSize);
            return false;
        }
        file.readBlock(bytes, size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True when a BMP header breaks a rule of the files read here; the rule is logged.
bool refusesBmp(const uint8_t* head) {
    const uint16_t type = le16(head);
    const uint32_t headerSize = le32(head + 14);
    const uint16_t bits = le16(head + 28);
    const uint32_t compression = le32(head + 30);
    if (type != 0x4D42) {
        System::Log::info(kOpenPlace, "not a bmp file. type=0x%04X", unsigned(type));
        return true;
    }
    if (headerSize != 40) {
        System::Log::info(kOpenPlace, "unsupported bmp header. size=%u", headerSize);
        return true;
    }
    if (compression != 0) {
        System::Log::info(kOpenPlace, "unsupported bmp compression. compression=%u", compression);
        return true;
    }
    if (bits != 24 && bits != 32) {
        System::Log::info(kOpenPlace, "unsupported bmp bit count. bits=%u", unsigned(bits));
        return true;
    }
    return false;
}

// True when a TGA header breaks a rule of the files read here; the rule is logged.
bool refusesTga(const uint8_t* head) {
    const uint8_t type = head[2];
    const uint8_t depth = head[16];
    const uint8_t descriptor = head[17];
    if (type != 2) {
        System::Log::info(kOpenPlace, "unsupported tga image type. type=%u", unsigned(type));
        return true;
    }
    if (depth != 24 && depth != 32) {
        System::Log::info(kOpenPlace, "unsupported tga pixel depth. depth=%u", unsigned(depth));
        return true;
    }
    if ((descriptor & 0x10) != 0) {
        System::Log::info(kOpenPlace, "unsupported tga row order. descriptor=0x%02X", unsigned(descriptor));
        return true;
    }
    return false;
}

std::shared_ptr<InputFile> openBmp(const std::u16string& path) {
    uint8_t head[54];
    if (!readHead(path, head, sizeof head, "bmp") || refusesBmp(head))
        return nullptr;
    const auto width = static_cast<int32_t>(le32(head + 18));
    const auto height = static_cast<int32_t>(le32(head + 22));
    const uint16_t bits = le16(head + 28);
    RowLayout layout;
    layout.format = bits == 32 ? Media::Dxgi::B8G8R8A8_UNORM : Media::Dxgi::B8G8R8X8_UNORM;
    // In 64 bits: the absolute value of INT32_MIN does not fit 32.
    const int64_t absWidth = width < 0 ? -int64_t(width) : width;
    const int64_t absHeight = height < 0 ? -int64_t(height) : height;
    if (absWidth > (int64_t(1) << 28) || absHeight > (int64_t(1) << 28)) {
        System::Log::info(kOpenPlace, "invalid bmp size. width=%d height=%d", int(width), int(height));
        return nullptr;
    }
    layout.width = static_cast<uint32_t>(absWidth);
    layout.height = static_cast<uint32_t>(absHeight);
    layout.offset = le32(head + 10);
    layout.stride = Media::dibStride(bits, layout.width);
    layout.topFirst = height < 0;
    if (!fitsFile(layout, fileSizeOf(path), "bmp"))
        return nullptr;
    return std::make_shared<RowImageFile>(path, layout);
}

std::shared_ptr<InputFile> openTga(const std::u16string& path) {
    uint8_t head[18];
    if (!readHead(path, head, sizeof head, "tga") || refusesTga(head))
        return nullptr;
    const uint8_t depth = head[16];
    const uint8_t descriptor = head[17];
    RowLayout layout;
    layout.format = depth == 32 ? Media::Dxgi::B8G8R8A8_UNORM : Media::Dxgi::B8G8R8X8_UNORM;
    layout.width = le16(head + 12);
    layout.height = le16(head + 14);
    uint32_t offset = 18 + head[0];
    if (head[1] == 1)
        offset += le16(head + 5) * ((uint32_t(head[7]) + 7) / 8);
    layout.offset = offset;
    layout.stride = layout.width * bitsOf(layout.format) / 8;
    layout.topFirst = (descriptor & 0x20) != 0;
    if (!fitsFile(layout, fileSizeOf(path), "tga"))
        return nullptr;
    return std::make_shared<RowImageFile>(path, layout);
}

// A picture of one frame that the image service decodes at the first request; every later one gives the
// same picture, or none when that decode failed. Any thread; mutex_ guards the picture, so a second
// reader waits for the decode under way.
class PlatformImageFile : public InputFile {
public:
    PlatformImageFile(std::u16string path, uint32_t format, uint32_t width, uint32_t height)
        : path_(std::move(path)) {
        info_.flags = MediaInfo::kHasVideo;
        info_.frameCount = 1;
        info_.videoFormat = format;
        info_.width = static_cast<int32_t>(width);
        info_.height = static_cast<int32_t>(height);
        info_.videoRate = 1;
        info_.videoScale = 1;
        info_.videoTracks = 1;
    }

    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override {
        std::lock_guard lock(mutex_);
        if (!decoded_) {
            decoded_ = true;
            picture_ = decode();
        }
        return picture_;
    }

private:
    std::shared_ptr<Media::ImageBuffer> decode() const {
        try {
            return Media::ImageService::Get().loadFromFile(path_);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    const std::u16string path_;
    std::mutex mutex_;
    bool decoded_ = false;
    std::shared_ptr<Media::ImageBuffer> picture_;
};

} // namespace

ImageFileReader::ImageFileReader()
    : InputPlugin(u"Uncompressed Image File Reader", u"BmpFile (*.bmp)\0*.bmp\0TgaFile (*.tga)\0*.tga\0"s,
                  u"", kVideo | kImage) {
}

std::shared_ptr<InputFile> ImageFileReader::open(const std::u16string& path, int32_t) {
    const std::u16string extension = System::FileName::getExtension(path.c_str());
    if (extension == u"bmp")
        return openBmp(path);
    if (extension == u"tga")
        return openTga(path);
    return nullptr;
}

PlatformImageReader::PlatformImageReader()
    : InputPlugin(
          u"WIC image file reader",
          u"PngFile (*.png)\0*.png\0JpegFile (*.jpg)\0*.jpg\0BmpFile (*.bmp)\0*.bmp\0GifFile (*.gif)\0*.gif\0"s,
          u"", kVideo | kImage) {
}

// A file the decoder refuses fails its open like any broken file, rather than ending the search with
// the decoder's error.
std::shared_ptr<InputFile> PlatformImageReader::open(const std::u16string& path, int32_t) {
    uint32_t format = 0, width = 0, height = 0;
    try {
        if (!Media::ImageService::Get().canLoadFile(path, format, width, height))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return std::make_shared<PlatformImageFile>(path, format, width, height);
}

} // namespace Plugin
