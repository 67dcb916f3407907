#pragma once

#include "media/Color.h"
#include "media/ResourceBuffer.h"
#include "platform/image/Xml.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {

// An SVG file parsed into a tree that is recoloured and resized before it is drawn. Lives inside one
// call on one thread; parsing takes no lock.
class SvgDocument {
public:
    using Element = Platform::Image::XmlDocument::Node;

    // Reads and parses the file, checks whether it is single-coloured and gives a document without a
    // plain colour of its own a white fill at the root.
    explicit SvgDocument(const std::u16string& path);

    // Whether every plain "fill" below `element` (itself included) has the colour of `reference`, a
    // reference of alpha 0 taking the first colour other than black.
    bool checkMonochrome(Element element, Color& reference) const;
    // Gives every plain "fill" below `element` the colour's red, green and blue, keeping its own alpha.
    void setColor(Element element, Color color);

    // The file drawn at width × height into a new picture of the format (0: the working format),
    // recoloured when single-coloured; none when the file does not load or draw.
    static std::unique_ptr<ResourceBuffer> setSize(const std::u16string& path, uint32_t width,
                                                   uint32_t height, const Color& color, uint32_t format);
    // Whether the extension is "svg", case ignored; nothing is opened.
    static bool isSvgFile(const std::u16string& path);
    static bool canLoad(const std::u16string& path);

    Element root() const { return document.root(); }

    Platform::Image::XmlDocument document;
    bool monochrome = false;
    bool hasSize = false;
};

} // namespace Media
