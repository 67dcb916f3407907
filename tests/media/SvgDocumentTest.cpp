/*
 * Checks how SVG files are loaded, recoloured and rasterised, using small generated documents
 * whose expected pixels can be worked out by hand. The drawing tests write a document to a
 * temporary folder, have SvgDocument::setSize turn it into a texture and read single pixels back.
 * The loading tests need no texture: they compare canLoad with what the SvgDocument constructor
 * throws, and the start of the message tells a file refused on opening from one refused on
 * parsing. The last tests check extension matching and the colour parser on plain strings.
 */
#include "media/SvgDocument.h"

#include "MediaGpu.h"
#include "media/Direct2DService.h"
#include "media/RenderTarget.h"
#include "media/SvgColor.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Media;
using MediaGpu::Pixel;

namespace {

constexpr const char* svgOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\"";

// An 8 × 4 document of two shapes, left and right, each given by its attributes.
std::string twoShapes(const std::string& left, const std::string& right, const std::string& defs = "") {
    // At a picture size of 8 × 4 one user unit is one pixel: the left shape covers columns 0 to 3
    // and the right one columns 4 to 7. Tests sample columns 1 and 6, away from the shared edge.
    return std::string(svgOpen) + " viewBox=\"0 0 8 4\">" + defs +
           "<rect x=\"0\" y=\"0\" width=\"4\" height=\"4\" " + left +
           "/><rect x=\"4\" y=\"0\" width=\"4\" height=\"4\" " + right + "/></svg>";
}

// 8-bit rendering, then half floats.
constexpr float svgTolerance = 1.0f / 255.0f + MediaGpu::halfTolerance;

class SvgDocumentTest : public MediaGpu::Test {
protected:
    // Reuses one file name, so each picture must be made before the next text is written. The
    // final 0 names no format and gives half floats; a null result means that the document did not
    // load.
    std::unique_ptr<ResourceBuffer> draw(const std::string& svg, uint32_t width, uint32_t height,
                                         Color color) {
        folder.writeFile("figure.svg", svg);
        return SvgDocument::setSize(folder.wide("figure.svg"), width, height, color, 0);
    }

    TestSupport::TempFolder folder;
};

const Pixel red{1, 0, 0, 1};
const Pixel green{0, 1, 0, 1};
const Pixel blue{0, 0, 1, 1};
const Pixel black{0, 0, 0, 1};
// The colour passed in as the request; the Pixel constants above are what is expected back.
const Color requestedBlue{0, 0, 1, 1};

} // namespace

// A document whose fills amount to one colour is drawn in the requested colour, while one with two
// different colours is left as it is. Only the colour is replaced: opacity still comes from the
// document.
TEST_F(SvgDocumentTest, SingleColouredDocumentsTakeTheRequestedColour) {
    struct Case {
        const char* name;
        std::string svg;
        Color color;
        // Expected values are premultiplied by alpha, so blue at half opacity is {0, 0, 0.5, 0.5}
        // and not {0, 0, 1, 0.5}.
        Pixel left, right;
    };
    // Both stops are red, so the sampled pixel is red wherever it lies along the gradient.
    const std::string gradient = "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
                                 "<stop offset=\"1\" stop-color=\"#ff0000\"/></linearGradient></defs>";
    // The order of fills matters for black: before red it does not count as a second colour and
    // both shapes turn blue, after red it does and both keep their own. A gradient does not count
    // either, so the unfilled shape beside it still takes the requested blue.
    const Case cases[] = {
        {"no fill anywhere", twoShapes("", ""), requestedBlue, blue, blue},
        {"the requested alpha has no effect", twoShapes("", ""), {0, 0, 1, 0}, blue, blue},
        {"two colours keep their own", twoShapes("fill=\"red\"", "fill=\"#00ff00\""), requestedBlue, red,
         green},
        {"one colour keeps each fill's opacity",
         twoShapes("fill=\"#f00\"", "fill=\"rgb(255,0,0)\" fill-opacity=\"0.5\""),
         requestedBlue,
         blue,
         {0, 0, 0.5f, 0.5f}},
        {"a gradient keeps its colours", twoShapes("fill=\"url(#g)\"", "", gradient), requestedBlue, red,
         blue},
        {"an inline style counts as a fill", twoShapes("style=\"fill: #ff0000\"", "fill=\"red\""),
         requestedBlue, blue, blue},
        {"an inline style wins over the attribute",
         twoShapes("fill=\"red\" style=\"fill:lime\"", "fill=\"red\""), requestedBlue, green, red},
        {"black before another colour is recoloured", twoShapes("fill=\"black\"", "fill=\"red\""),
         requestedBlue, blue, blue},
        {"black after another colour is kept", twoShapes("fill=\"red\"", "fill=\"black\""), requestedBlue,
         red, black},
        {"a colour's own alpha is kept",
         twoShapes("fill=\"rgba(255,0,0,0.5)\"", "fill=\"#f00\""),
         requestedBlue,
         {0, 0, 0.5f, 0.5f},
         blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = draw(c.svg, 8, 4, c.color);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->format, Dxgi::R16G16B16A16_FLOAT);
        const auto pixels = MediaGpu::read(*picture);
        // Row 1, column 1 is index 9, inside the left shape; row 2, column 6 is index 22, inside
        // the right one.
        MediaGpu::expectPixel(pixels[1 * 8 + 1], c.left, svgTolerance);
        MediaGpu::expectPixel(pixels[2 * 8 + 6], c.right, svgTolerance);
    }
}

TEST_F(SvgDocumentTest, SizeAttributesAndViewportFollowTheRequest) {
    struct Case {
        const char* name;
        std::string svg;
        uint32_t width, height;
        uint32_t pictureWidth;
        std::vector<std::pair<uint32_t, Pixel>> samples; // x on row 1
    };
    const Pixel clear{0, 0, 0, 0};
    // In the second case 10 × 10 units fit into 16 × 8 at a scale of 0.8, giving a drawing 8 px
    // wide that starts at x 4; the 5-unit box then covers x 4 to 8. In the third, each unit is
    // 10000 px, so red meets green at x 10000. Squeezing the drawing into 16384 would move that
    // edge to 8192 and turn the sample at 9998 green.
    const Case cases[] = {
        // Replaced by 16 and 8, so user units become pixels; kept, 10 × 10 would be fitted into 16 × 8.
        {"width and height take the requested size",
         std::string(svgOpen) + " width=\"10\" height=\"10\"><rect width=\"5\" height=\"10\"/></svg>",
         16,
         8,
         16,
         {{4, blue}, {6, clear}, {12, clear}}},
        {"a view box alone fits the viewport",
         std::string(svgOpen) + " viewBox=\"0 0 10 10\"><rect width=\"5\" height=\"10\"/></svg>",
         16,
         8,
         16,
         {{3, clear}, {5, blue}, {7, blue}, {9, clear}}},
        {"a picture clamped to 16384 shows the left of the whole drawing",
         std::string(svgOpen) +
             " viewBox=\"0 0 2 1\" preserveAspectRatio=\"none\"><rect width=\"1\" height=\"1\" "
             "fill=\"red\"/><rect x=\"1\" width=\"1\" height=\"1\" fill=\"lime\"/></svg>",
         20000,
         4,
         16384,
         {{9998, red}, {10001, green}, {16383, green}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = draw(c.svg, c.width, c.height, requestedBlue);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, c.pictureWidth);
        ASSERT_EQ(picture->height, c.height);
        const auto pixels = MediaGpu::read(*picture);
        for (const auto& [x, expected] : c.samples) {
            SCOPED_TRACE(x);
            // Adding one picture width skips row 0, so x counts along row 1.
            MediaGpu::expectPixel(pixels[c.pictureWidth + x], expected, svgTolerance);
        }
    }
}

TEST_F(SvgDocumentTest, LaterDrawingStartsFromTheDocument) {
    Direct2DService direct2d;
    auto picture = draw(twoShapes("fill=\"red\"", "fill=\"lime\""), 8, 4, requestedBlue);
    ASSERT_TRUE(picture);
    auto target = picture->getSurface();
    // An empty drawing pass must keep what is already in the texture; a surface that began cleared
    // would lose both colours.
    target->beginDraw();
    target->endDraw();
    const auto pixels = MediaGpu::read(*picture);
    MediaGpu::expectPixel(pixels[1 * 8 + 1], red, svgTolerance);
    MediaGpu::expectPixel(pixels[2 * 8 + 6], green, svgTolerance);
}

// An A8 picture stores alpha alone, so neither the document's red nor the requested blue can show
// in it.
TEST_F(SvgDocumentTest, MasksTakeTheCoverage) {
    folder.writeFile("mask.svg", twoShapes("fill=\"red\" fill-opacity=\"0.5\"", "fill=\"none\""));
    auto picture = SvgDocument::setSize(folder.wide("mask.svg"), 8, 4, requestedBlue, Dxgi::A8_UNORM);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->format, Dxgi::A8_UNORM);
    CpuAccessBuffer coverage(8, 4, Dxgi::A8_UNORM);
    coverage.copyFrom(picture->texture);
    // Rows are stepped by the pitch and not by the width of 8, because a mapped row may be padded.
    // This points at row 1.
    const uint8_t* row = coverage.data() + coverage.rowPitch();
    // Half of 255 is 127.5, which may round either way, hence the margin of 1. The shape without a
    // fill must give exactly 0.
    EXPECT_NEAR(row[1], 128, 1);
    EXPECT_EQ(row[6], 0);
}

// Here setSize reports failure by a null picture, both for a missing file and for text that is cut
// off, where the constructor would throw.
TEST_F(SvgDocumentTest, FilesThatDoNotLoadGiveNoPicture) {
    EXPECT_FALSE(SvgDocument::setSize(folder.wide("absent.svg"), 8, 8, requestedBlue, 0));
    EXPECT_FALSE(draw("<svg", 8, 8, requestedBlue));
}

namespace {

// Each level adds 7 bytes, so a depth of 1000000 makes about 7 MB. That is far below the size
// limit tested further down, so such a file gets past opening and fails in parsing.
std::string nested(size_t depth) {
    std::string text = std::string(svgOpen) + ">";
    for (size_t i = 0; i < depth; ++i)
        text += "<g>";
    text += "<rect width=\"1\" height=\"1\" fill=\"red\"/>";
    for (size_t i = 0; i < depth; ++i)
        text += "</g>";
    return text + "</svg>";
}

// Each entity stands for ten of the one before, so a9 expands to 10^9 copies of "lol", 3 billion
// characters, from a file of under a kilobyte.
std::string entityExpansion() {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        text += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            text += "&a" + std::to_string(i - 1) + ";";
        text += "\">\n";
    }
    return text + "]>\n" + svgOpen + "><text>&a9;</text></svg>";
}

} // namespace

// For every case canLoad must agree with the constructor, which throws exactly when the file does
// not load. The loading cases show that a doctype, a prefixed root element, character references
// and 250 nested groups are all accepted.
TEST(SvgDocumentLoadTest, BrokenAndHostileFilesDoNotLoad) {
    TestSupport::TempFolder folder;
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"plain.svg", twoShapes("", ""), true},
        {"doctype.svg",
         "<?xml version=\"1.0\"?><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><!-- a comment --><svg:svg "
         "xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:text>&lt;&#x41;&#66;&amp;</svg:text></svg:svg>",
         true},
        {"deep enough.svg", nested(250), true},
        {"not xml.svg", "this is not XML <svg", false},
        {"unclosed.svg", std::string(svgOpen) + "><g></svg>", false},
        {"html.svg", "<html><body/></html>", false},
        {"entities.svg", entityExpansion(), false},
        {"unknown entity.svg", std::string(svgOpen) + "><text>&nbsp;</text></svg>", false},
        {"deep.svg", nested(1000000), false},
        {"empty.svg", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeFile(c.name, c.text);
        EXPECT_EQ(SvgDocument::canLoad(folder.wide(c.name)), c.loads);
        const std::string thrown =
            TestSupport::thrownText([&] { SvgDocument document(folder.wide(c.name)); });
        if (c.loads) {
            EXPECT_EQ(thrown, "(nothing thrown)");
            continue;
        }
        // Only the beginning and the end of the message are fixed; what stands between them may
        // vary.
        EXPECT_TRUE(thrown.starts_with("Direct3DService::Get().d2dContext->CreateSvgDocument() failed."))
            << thrown;
        EXPECT_TRUE(thrown.ends_with("[Place]\nMedia::SvgDocument::SvgDocument()")) << thrown;
    }
    // A missing file fails one step earlier, while its stream is opened, so the message names a
    // different call.
    EXPECT_FALSE(SvgDocument::canLoad(folder.wide("absent.svg")));
    EXPECT_TRUE(TestSupport::thrownText([&] {
                    SvgDocument document(folder.wide("absent.svg"));
                }).starts_with("SHCreateStreamOnFileEx() failed."));
}

// A figure's file is read on a render thread: a named pipe or a device is refused without waiting for a
// writer or reading without end, and so is a file beyond the size any drawing needs. A file at that size
// is still read whole (it then fails as no drawing), and a large drawing loads.
TEST(SvgDocumentLoadTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    // 128 MiB, or 134217728 bytes, and inclusive: a file of exactly this size is read, one byte
    // more is refused on opening.
    constexpr std::uintmax_t limit = std::uintmax_t(128) << 20;
    TestSupport::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.svg").c_str(), 0600), 0);
    folder.writeFile("at the limit.svg", "");
    // The file has to exist before it can be resized. The added bytes read as zeros, which are no
    // XML, so this file passes the size check and fails in parsing.
    std::filesystem::resize_file(folder.path() / "at the limit.svg", limit);
    folder.writeFile("over the limit.svg", "");
    std::filesystem::resize_file(folder.path() / "over the limit.svg", limit + 1);
    folder.writeFile("large.svg",
                     twoShapes("", "", "<!--" + std::string(std::size_t(16) << 20, 'x') + "-->"));
    struct Case {
        std::string path;
        const char* thrown;
    };
    const Case cases[] = {
        {(folder.path() / "pipe.svg").string(), "SHCreateStreamOnFileEx() failed."},
        {"/dev/zero", "SHCreateStreamOnFileEx() failed."},
        {(folder.path() / "over the limit.svg").string(), "SHCreateStreamOnFileEx() failed."},
        {(folder.path() / "at the limit.svg").string(),
         "Direct3DService::Get().d2dContext->CreateSvgDocument() failed."},
        {(folder.path() / "large.svg").string(), "(nothing thrown)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Runs on its own thread so that a blocked read shows up as a timeout. The future's get
        // and its destructor both wait for that thread, so a stuck reader must be released before
        // either.
        auto load = std::async(std::launch::async, [&] {
            return TestSupport::thrownText([&] { SvgDocument document(System::toWideString(c.path)); });
        });
        if (load.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // A reader held by the pipe ends once a writer has come and gone.
            ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the reader waits";
        }
        EXPECT_TRUE(load.get().starts_with(c.thrown));
    }
}

// The decision rests on the path's text alone, as none of these files exist. Case is ignored, and
// ".svg" in a folder name or before another extension does not count.
TEST(SvgDocumentLoadTest, OnlyTheSvgExtensionCounts) {
    struct Case {
        const char16_t* path;
        bool svg;
    };
    const Case cases[] = {
        {u"/figures/star.SVG", true},   {u"/figures/star.svg", true}, {u"star.svg.txt", false},
        {u"/figures/star", false},      {u"C:\\a.svg\\star", false},  {u"/a.svg/star", false},
        {u"/figures/star.svgz", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgDocument::isSvgFile(c.path), c.svg) << System::toUtf8String(c.path);
}

TEST(SvgColorTest, OnlyPlainColourPaintsHaveAColour) {
    struct Case {
        std::string paint;
        std::optional<Color> color;
    };
    // Colours scale from 255, so the alpha 80 in hexadecimal is 128 / 255. Mixed percentages and
    // numbers, wrong digit counts and a url with a fallback colour all give nullopt, as do
    // keywords that name no fixed colour.
    const Case cases[] = {
        {"#F00", Color{1, 0, 0, 1}},
        {" #00ff00 ", Color{0, 1, 0, 1}},
        {"#0000ff80", Color{0, 0, 1, 128 / 255.0f}},
        {"RED", Color{1, 0, 0, 1}},
        {"navy", Color{0, 0, 128 / 255.0f, 1}},
        {"rgb(0, 255, 0)", Color{0, 1, 0, 1}},
        {"rgb(100%,0%,0%)", Color{1, 0, 0, 1}},
        {"rgba(0,0,255,0.25)", Color{0, 0, 1, 0.25f}},
        {"rgb(100%,0,0)", std::nullopt},
        {"rgb(1,2)", std::nullopt},
        {"#12345", std::nullopt},
        {"#123456789", std::nullopt},
        {"#" + std::string(200, '0'), std::nullopt},
        {"none", std::nullopt},
        {"currentColor", std::nullopt},
        {"url(#g)", std::nullopt},
        {"url(#g) red", std::nullopt},
        {"inherit", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSvgColor(c.paint), c.color) << c.paint;
    // An opaque colour is written in hexadecimal; with a lower alpha the channels are written from
    // 0 to 255 but the alpha as a fraction.
    EXPECT_EQ(formatSvgColor({0, 0, 1, 1}), "#0000ff");
    EXPECT_EQ(formatSvgColor({1, 0, 0, 0.5f}), "rgba(255,0,0,0.5)");
}
