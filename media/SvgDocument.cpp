/*
 * Loads an SVG file, works out whether it is drawn in a single colour, and renders it into a
 * texture at a requested size and colour. The constructor reads, parses and inspects the file, and
 * may add a white fill to the root so that recolouring has something to change. setSize builds its
 * own document, edits its fills and size, renders the rewritten XML in memory and then uploads the
 * pixels. Fill handling rests on walkElements, specifiedFill and setFill, which treat an inline
 * style and the attribute alike.
 */
#include "media/SvgDocument.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "core/Text.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/GpuError.h"
#include "media/RegularFile.h"
#include "media/SvgColor.h"
#include "platform/image/SvgRender.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace Media {

namespace {

using Platform::Image::XmlDocument;
using Element = XmlDocument::Node;

// The call name reported when a file is not usable SVG.
constexpr const char* parseFunction = "Direct3DService::Get().d2dContext->CreateSvgDocument";

std::string_view trim(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// One declaration of an inline style.
struct Declaration {
    // Both are views into the style text, so they hold only while that attribute is unchanged.
    std::string_view name;
    std::string_view value;
    bool important = false;
};

// Pieces without a colon, such as the empty one after a final semicolon, are dropped. "fill: red
// !important; stroke: none" gives fill with the value red, marked important, and stroke with the
// value none.
std::vector<Declaration> parseStyle(std::string_view style) {
    std::vector<Declaration> declarations;
    while (!style.empty()) {
        const size_t end = style.find(';');
        const std::string_view text = style.substr(0, end);
        style.remove_prefix(end == std::string_view::npos ? style.size() : end + 1);
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            continue;
        Declaration declaration{trim(text.substr(0, colon)), trim(text.substr(colon + 1))};
        const size_t bang = declaration.value.rfind('!');
        // The mark is taken off the value, since "red !important" would not parse as a colour;
        // setFill puts it back.
        if (bang != std::string_view::npos && trim(declaration.value.substr(bang + 1)) == "important") {
            declaration.important = true;
            declaration.value = trim(declaration.value.substr(0, bang));
        }
        declarations.push_back(declaration);
    }
    return declarations;
}

// The element's own "fill" (inherited values not counted); an inline style wins over the attribute.
std::optional<std::string> specifiedFill(const XmlDocument& document, Element element) {
    if (const std::string* style = document.attribute(element, "style")) {
        std::optional<std::string> fill;
        for (const auto& declaration : parseStyle(*style)) {
            // No break here: a later fill replaces an earlier one.
            if (declaration.name == "fill")
                fill = std::string(declaration.value);
        }
        if (fill)
            return fill;
    }
    if (const std::string* fill = document.attribute(element, "fill"))
        return *fill;
    return std::nullopt;
}

// Sets the paint where the element's fill takes effect: in its inline style when that gives one.
void setFill(XmlDocument& document, Element element, const std::string& paint) {
    // Given "stroke:red;fill:#000 !important" and #ffffff, the style becomes
    // "stroke:red;fill:#ffffff !important;".
    const std::string* style = document.attribute(element, "style");
    if (!style) {
        document.setAttribute(element, "fill", paint);
        return;
    }
    std::string rewritten;
    bool found = false;
    for (const auto& declaration : parseStyle(*style)) {
        const bool fill = declaration.name == "fill";
        found = found || fill;
        rewritten += std::string(declaration.name) + ":" + (fill ? paint : std::string(declaration.value)) +
                     (declaration.important ? " !important;" : ";");
    }
    // A style without a fill stays as it was, and the attribute takes the paint.
    if (!found) {
        document.setAttribute(element, "fill", paint);
        return;
    }
    // Written only after the loop, because the declarations point into the old style text.
    document.setAttribute(element, "style", rewritten);
}

// Calls `visit` on `start` and every element below it, parents first, in document order, until
// `visit` gives false; the walk keeps its own stack, so any depth is walked.
template <typename Visit> bool walkElements(const XmlDocument& document, Element start, Visit&& visit) {
    std::vector<Element> pending{start};
    while (!pending.empty()) {
        const Element node = pending.back();
        pending.pop_back();
        // The sibling is pushed before the child, so the child is popped first and the whole
        // subtree comes before the sibling. The start's own siblings are left out, which keeps the
        // walk inside its subtree.
        if (node != start && document.nextSibling(node) != XmlDocument::none)
            pending.push_back(document.nextSibling(node));
        // Tested after the sibling is queued, so elements that follow a text node are still
        // reached.
        if (!document.isElement(node))
            continue;
        if (!visit(node))
            return false;
        if (document.firstChild(node) != XmlDocument::none)
            pending.push_back(document.firstChild(node));
    }
    return true;
}

// Far beyond any drawing a figure holds; a larger file would cost many times its size once parsed.
constexpr uint64_t kMaxFileBytes = uint64_t(128) << 20;

std::string readFile(const std::u16string& path) {
    constexpr const char* place = "Media::SvgDocument::SvgDocument";
    std::string bytes;
    if (const int error = readRegularFile(path, kMaxFileBytes, bytes); error != 0)
        throw System::Error::fromErrno("SHCreateStreamOnFileEx", place, error);
    return bytes;
}

bool isSvgRoot(const std::string& name) {
    // Accepts a namespace prefix, as in "x:svg"; the length test refuses ":svg", whose prefix is
    // empty.
    return name == "svg" || (name.size() > 4 && name.ends_with(":svg"));
}

// Gives the shortest text that reads back as the same float, in any locale; 640 becomes "640".
// to_chars adds no terminator, so the length comes from the end pointer.
std::string formatFloat(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The renderer's layout must match the texture's format, since the rows are uploaded without
// conversion.
Platform::Image::PictureLayout layoutOf(uint32_t format) {
    if (format == Dxgi::A8_UNORM)
        return Platform::Image::PictureLayout::Alpha8;
    if (format == Dxgi::R16G16B16A16_FLOAT)
        return Platform::Image::PictureLayout::Rgba16fPremultiplied;
    throw System::Error::withNoteFormat("Media::SvgDocument::setSize", "image format not supported.",
                                        u"dxgi format = %d", int(format));
}

} // namespace

// Throws when the file cannot be read, is not XML or has another root element, so a constructed
// document has an SVG root.
SvgDocument::SvgDocument(const std::u16string& path) {
    constexpr const char* place = "Media::SvgDocument::SvgDocument";
    const std::string bytes = readFile(path);
    try {
        document = XmlDocument::parse(bytes);
    } catch (const Platform::Image::XmlError&) {
        throw System::Error::fromErrno(parseFunction, place, EINVAL);
    }
    if (!isSvgRoot(document.name(root())))
        throw System::Error::fromErrno(parseFunction, place, EINVAL);
    Color reference;
    monochrome = checkMonochrome(root(), reference);
    // A document drawn in black or by the default fill becomes recolourable through its root.
    if (reference.a == 0.0f)
        setFill(document, root(), formatSvgColor({1.0f, 1.0f, 1.0f, 1.0f}));
    // Either attribute is enough. setSize then overwrites both, and leaves a document with neither
    // as it is.
    hasSize = document.attribute(root(), "width") || document.attribute(root(), "height");
}

// Compares red, green and blue only, so shades that differ just in alpha count as one colour.
// `reference` takes the first fill that differs from its starting colour, and another one after
// that ends the walk with false. A fully transparent reference does not count as fixed and is
// replaced by the next differing fill.
bool SvgDocument::checkMonochrome(Element element, Color& reference) const {
    return walkElements(document, element, [&](Element node) {
        const auto fill = specifiedFill(document, node);
        const auto color = fill ? parseSvgColor(*fill) : std::nullopt;
        if (!color || (color->r == reference.r && color->g == reference.g && color->b == reference.b))
            return true;
        if (reference.a > 0.0f)
            return false;
        reference = *color;
        return true;
    });
}

// Only fills that parse as plain colours change; "none" and gradient references stay. Each element
// keeps its own alpha: red applied to #00ff0080 gives rgba(255,0,0,0.501961).
void SvgDocument::setColor(Element element, Color color) {
    walkElements(document, element, [&](Element node) {
        const auto fill = specifiedFill(document, node);
        const auto own = fill ? parseSvgColor(*fill) : std::nullopt;
        if (!own)
            return true;
        color.a = own->a;
        setFill(document, node, formatSvgColor(color));
        return true;
    });
}

// A format of 0 means the service's pixel format. An unsupported format throws, while a file that
// cannot be loaded or drawn gives null.
std::unique_ptr<ResourceBuffer> SvgDocument::setSize(const std::u16string& path, uint32_t width,
                                                     uint32_t height, const Color& color, uint32_t format) {
    constexpr const char* place = "Media::SvgDocument::setSize";
    auto& service = Direct3DService::Get();
    if (format == 0)
        format = service.pixelFormat;
    // Resolved outside the try block, so the format error reaches the caller instead of becoming
    // null.
    const auto layout = layoutOf(format);
    auto picture = ResourceBuffer::makeUnique(width, height, format);
    // Without a texture there is nothing to draw into, so the buffer goes back before the file is
    // read.
    if (!picture->texture)
        return picture;
    Platform::Image::SvgPicture drawn;
    // Parsed and drawn on this thread's own memory: the device is held only for the upload.
    try {
        SvgDocument document(path);
        // A drawing in several colours keeps them, and `color` is ignored.
        if (document.monochrome)
            document.setColor(document.root(), color);
        if (document.hasSize) {
            document.document.setAttribute(document.root(), "width", formatFloat(float(width)));
            document.document.setAttribute(document.root(), "height", formatFloat(float(height)));
        }
        // The edits above must come first, because the renderer gets the document as rewritten
        // text.
        drawn = Platform::Image::renderSvg(document.document.write(), width, height, picture->width,
                                           picture->height, layout);
    } catch (const std::exception&) {
        return nullptr;
    }
    gpuCall("Direct3DService::Get().context->UpdateSubresource", place, [&] {
        Direct3DService::DrawScope scope(service);
        service.context->updateTexture(picture->texture, drawn.rows.data(), drawn.pitch);
    });
    // Reached only after the upload, so a failed one does not mark the picture as written.
    picture->markWritten();
    return picture;
}

// Goes by the extension alone and does not open the file.
bool SvgDocument::isSvgFile(const std::u16string& path) {
    return System::FileName::getExtension(path.c_str()) == u"svg";
}

// Runs the full constructor and discards the result, so it costs a complete read and parse. It
// does not render, so drawing may still fail later.
bool SvgDocument::canLoad(const std::u16string& path) {
    try {
        SvgDocument document(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Media
