// SVG documents: the XML reader, the colour walk over the tree and the writer that feeds the renderer.

#include "Setup.h"
#include "media/SvgColor.h"
#include "media/SvgDocument.h"
#include "platform/image/Xml.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzSupport::textOf(data, size);
    if (const auto color = Media::parseSvgColor(text))
        (void)Media::formatSvgColor(*color);

    std::optional<Media::SvgDocument> document;
    FuzzSupport::attempt([&] { document.emplace(FuzzSupport::writeData("fuzz.svg", text)); });
    if (!document)
        return 0;
    document->setColor(document->root(), {0.5f, 0.25f, 1.0f, 1.0f});
    Media::Color reference;
    (void)document->checkMonochrome(document->root(), reference);
    // What the renderer is handed reads back as the same document.
    const std::string written = document->document.write();
    if (Platform::Image::XmlDocument::parse(written).write() != written)
        std::abort();
    return 0;
}
