#pragma once

#include "media/ComResource.h"
#include "platform/canvas/Text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Media {

// A font for pane texts: family and size, normal weight, no wrapping.
struct WriteTextFormat {
    static constexpr const char* comName = "struct IDWriteTextFormat";
    Canvas::TextFont font;
};

// The ellipsis that trimmed texts end with.
struct TrimmingSign {
    static constexpr const char* comName = "struct IDWriteInlineObject";
};

// A text laid out in a format, inside a box; trimmed texts end in the sign where they pass maxWidth.
struct WriteTextLayout {
    static constexpr const char* comName = "struct IDWriteTextLayout";
    Canvas::TextFont font;
    std::u16string text;
    float maxWidth = 65536.0f;
    float maxHeight = 65536.0f;
    std::shared_ptr<TrimmingSign> trimmingSign; // empty: no trimming
};

} // namespace Media

namespace Resource {

// One named text format of the panes, made on first use. UI thread.
class TextFormat {
public:
    using Creator = Media::ComResource<Media::WriteTextFormat>::Creator;

    explicit TextFormat(Creator creator) : format(std::move(creator)) {}

    static std::shared_ptr<Media::WriteTextFormat> create(std::u16string family, float size);
    // From the style's [Font] value "size[,family]"; without a family the default family.
    static void createFromSetting(const char* key, std::shared_ptr<Media::WriteTextFormat>& result);

    const std::shared_ptr<Media::WriteTextFormat>& get() { return format.createResource(); }
    std::u16string getName();
    const std::shared_ptr<Media::TrimmingSign>& getTrimmingSign();
    // Measured once: the height of an empty text.
    float getLineHeight();

    Media::ComResource<Media::WriteTextFormat> format;
    float lineHeight = 0.0f;
    std::shared_ptr<Media::TrimmingSign> trimmingSign;
};

// The ten text formats of the panes, in [Font] order. UI thread.
class TextFormatList {
public:
    enum Index : size_t {
        Control,
        ControlSmall, // the family of Control at 0.8 times its size
        EditControl,
        LayerObject,
        PreviewTime,
        TimeGauge,
        LevelMeter,
        Footer,
        TextEdit,
        Log,
        Count
    };

    TextFormatList();
    TextFormatList(const TextFormatList&) = delete;
    TextFormatList& operator=(const TextFormatList&) = delete;

    TextFormat& operator[](size_t index) { return formats.at(index); }

    std::array<TextFormat, Count> formats;
};

class TextLayout {
public:
    static std::shared_ptr<Media::WriteTextLayout> create(TextFormat& format, std::u16string_view text);
    static Canvas::TextMetrics getMetrics(const Media::WriteTextLayout& layout);
    // The width without trailing white space, rounded up; 0 for an empty text.
    static int32_t getSize(TextFormat& format, std::u16string_view text);
    // Trims by character with the sign at max(maxWidth, 0).
    static void setTrimming(Media::WriteTextLayout& layout, int32_t maxWidth,
                            const std::shared_ptr<Media::TrimmingSign>& sign);
    // The text as it shows: trimmed with the sign when it does not fit.
    static std::u16string shownText(const Media::WriteTextLayout& layout);
};

// The two fonts of the standard controls (edit fields, lists, buttons): the [Font] Control family at
// its whole pixel size, normal and bold. Made with the drawing resources. UI thread.
class GdiFontList {
public:
    GdiFontList();
    Canvas::TextFont normal;
    Canvas::TextFont bold;
};

} // namespace Resource
