/*
 * Tests the script functions that read, write, copy and clear pixels, on small pictures whose
 * contents are known. A test gives a run its object image, executes a script, and then compares
 * the text the script raised or the pixels left in the object, the frame or a cache entry. Buffers
 * hold premultiplied colour while scripts deal in straight colour, so many expected values are
 * conversions between the two. The frame and the cache reach the run through plain pointers in
 * render, so a test sets them before the script starts and keeps their owners alive until it has
 * read the result.
 */
#include "../filters/FakeImageInput.h"
#include "../media/MediaGpu.h"
#include "LuaRunFixture.h"
#include "render/CacheService.h"
#include "render/ResourceCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace LuaTestSupport;
using MediaGpu::Pixel;

// A working-format render buffer holding the premultiplied pixels, row by row.
Media::RenderBufferPtr image(uint32_t width, uint32_t height, const std::vector<Pixel>& pixels) {
    auto source = MediaGpu::picture(width, height, pixels);
    auto target = MediaGpu::frame(width, height);
    // Stays open until the function returns, so the copy below is issued inside it.
    Media::Direct3DService::DrawScope scope(MediaGpu::service());
    MediaGpu::service().context->copyTexture(target->texture, source->texture);
    return target;
}

// Row 0: opaque white, opaque 0xFF0033, transparent, red at alpha 0.6; row 1 starts with opaque blue.
const std::vector<Pixel> known = {{1, 1, 1, 1}, {1, 0, 0.2f, 1}, {0, 0, 0, 0}, {0.6f, 0, 0, 0.6f},
                                  {0, 0, 1, 1}, {0, 1, 0, 1},    {0, 0, 0, 1}, {0, 0, 0, 1}};

class PixelFunctionsTest : public LuaRunTest {
protected:
    void SetUp() override {
        // Called for its effect alone, ahead of the base SetUp, so that the graphics service is
        // there before a test makes its first picture.
        MediaGpu::service();
        LuaRunTest::SetUp();
    }

    // What the script raised: the tests raise their results as text.
    std::string raised(std::string_view source, Media::RenderBufferPtr picture) {
        const auto run = effectRun(lookAlike);
        // The run takes the picture over, and a null one is allowed: it stands for an object
        // without an image.
        run->replaceBuffer(std::move(picture));
        return thrownText([&] { run->executeEffect(source); });
    }
    // The object image after the script ran.
    std::vector<Pixel> after(std::string_view source, Media::RenderBufferPtr picture) {
        const auto run = effectRun(lookAlike);
        run->replaceBuffer(std::move(picture));
        // Not caught here, so a script that raises an error fails the test instead of passing for
        // an unchanged picture.
        run->executeEffect(source);
        // Asks the run for its buffer again, as a script can put one of another size in place of
        // the picture handed over.
        return MediaGpu::read(*run->buffer());
    }
};

INSTANTIATE_TEST_SUITE_P(Libraries, PixelFunctionsTest, testing::Values("lua", "luaJIT"));

TEST_P(PixelFunctionsTest, GetPixelReadsStraightColourInEachForm) {
    // The pixel at (3, 0) is stored as red 0.6 at alpha 0.6; dividing by alpha gives full red, so
    // it reads 255 0 0 153, where 153 is 0.6 * 255. Coordinates outside the picture are moved to
    // its edge: (-5, 99999) reads (0, 1), the blue one. An unknown form such as 'YC' or 'x' gives
    // the packed colour and alpha, and without coordinates the answer is the size.
    const struct {
        const char* call;
        const char* value;
    } rows[] = {
        {"obj.getpixel()", "4 2"},
        {"obj.getpixel(0, 0)", "16777215 1"},
        {"obj.getpixel(1, 0, 'rgb')", "255 0 51 255"},
        {"obj.getpixel(2, 0, 'rgb')", "0 0 0 0"},
        {"obj.getpixel(3, 0, 'rgb')", "255 0 0 153"},
        {"obj.getpixel(0, 0, 'yc')", "4096 0 0 4096"},
        {"obj.getpixel(1, 0, 'yc')", "1318 -283 1982 4096"},
        {"obj.getpixel(0, 0, 'YC')", "16777215 1"},
        {"obj.getpixel(-5, 99999, 'rgb')", "0 0 255 255"},
        {"obj.getpixel(3)", "16711680 0.6"},
        {"obj.getpixel(1, 1, 'col')", "65280 1"},
        {"obj.pixeloption('type', 'rgb') return obj.getpixel(1, 0)", "255 0 51 255"},
        {"obj.pixeloption('type', 'yc') return obj.getpixel(0, 0)", "4096 0 0 4096"},
        {"obj.pixeloption('type', 'rgb') obj.pixeloption('type', 'x') return obj.getpixel(1, 0)",
         "16711731 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        // Rows that begin with pixeloption carry their own return; the others are single calls and
        // get one here. Ten digits are enough to show a 32-bit 0.6 as 0.6000000238, so the plain
        // 0.6 expected above needs a value such as 153 / 255 computed as a double.
        const std::string source =
            std::string("local function f() ") +
            (std::string_view(row.call).starts_with("obj.pixeloption") ? "" : "return ") + row.call +
            " end local t = {f()} for i, v in ipairs(t) do "
            "t[i] = string.format('%.10g', v) end error(table.concat(t, ' '), 0)";
        EXPECT_EQ(raised(source, image(4, 2, known)), row.value);
    }
}

// select('#') counts the returned values, so the first 0 means that reading a pixel gives no value
// at all, not a nil or a black one. The two zeros after it are the size. A null buffer and a
// buffer without a picture behave alike, and putpixel without arguments gives the size too.
TEST_P(PixelFunctionsTest, GetPixelWithoutPixelsGivesNothing) {
    EXPECT_EQ(
        raised("error(select('#', obj.getpixel(0, 0)) .. ' ' .. table.concat({obj.getpixel()}, ' '), 0)",
               nullptr),
        "0 0 0");
    auto empty = std::make_unique<Media::RenderBuffer>();
    EXPECT_EQ(
        raised("error(select('#', obj.getpixel(0, 0)) .. ' ' .. table.concat({obj.putpixel()}, ' '), 0)",
               std::move(empty)),
        "0 0 0");
}

TEST_P(PixelFunctionsTest, GetPixelReadsTheCopyMadeBeforeTheWrites) {
    // The first getpixel makes the copy, so the read after the write still finds white, 16777215.
    // Choosing the source again with pixeloption drops the copy, and the next read gives the red
    // just written, 0xff0000 or 16711680.
    const char* source =
        "obj.getpixel(0, 0) obj.putpixel(0, 0, 0xff0000, 1) "
        "local before = obj.getpixel(0, 0) obj.pixeloption('get', 'object') "
        "local now, alpha = obj.getpixel(0, 0) error(before .. ' ' .. now .. ' ' .. alpha, 0)";
    EXPECT_EQ(raised(source, image(4, 2, known)), "16777215 16711680 1");
}

TEST_P(PixelFunctionsTest, PutPixelCombinesByForm) {
    const Pixel black{0, 0, 0, 1}, grey{0.25f, 0.25f, 0.25f, 1};
    // White at alpha 0.5 is stored as 0.5 in all four channels when it replaces the pixel, which
    // is also what an unknown blend or a blend without a value does. Blend 0 lays it over black:
    // 0.5 + 0.5 * 0 for colour and 0.5 + 0.5 * 1 for alpha. Blend 1 adds it to grey, 0.25 + 0.5 =
    // 0.75, and blend 2 subtracts. A colour may exceed 1, as 510 / 255 = 2 does, and writes
    // outside the picture are dropped, not moved to its edge.
    const struct {
        const char* source;
        Pixel under;
        Pixel stored;
    } rows[] = {
        {"obj.putpixel(1, 0, 0xffffff, 0.5)", black, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"obj.pixeloption('blend', 0) obj.putpixel(1, 0, 0xffffff, 0.5)", black, {0.5f, 0.5f, 0.5f, 1}},
        {"obj.pixeloption('blend', 0) obj.pixeloption('blend') obj.putpixel(1, 0, 0xffffff, 0.5)",
         black,
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"obj.pixeloption('blend', 1) obj.putpixel(1, 0, 0xffffff, 0.5)", grey, {0.75f, 0.75f, 0.75f, 1}},
        {"obj.pixeloption('blend', 2) obj.putpixel(1, 0, 0x404040, 1)", grey, {0, 0, 0, 1}},
        {"obj.pixeloption('blend', 9) obj.putpixel(1, 0, 0xffffff, 0.5)", grey, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"obj.pixeloption('type', 'rgb') obj.putpixel(1, 0, 255, 0, 0, 255)", black, {1, 0, 0, 1}},
        {"obj.pixeloption('type', 'rgb') obj.putpixel(1, 0, 0, 510, 0, 255)", black, {0, 2, 0, 1}},
        {"obj.pixeloption('type', 'yc') obj.putpixel(1, 0, 4096, 0, 0, 4096)", black, {1, 1, 1, 1}},
        {"obj.putpixel(5, 0, 0xffffff, 1) obj.putpixel(1, -1, 0xffffff, 1)", grey, grey},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const auto out = after(row.source, image(2, 1, {row.under, row.under}));
        MediaGpu::expectPixel(out[1], row.stored);
        // The left pixel is not written by these scripts, so it shows a write that lands on the
        // wrong column.
        MediaGpu::expectPixel(out[0], row.under);
    }
}

TEST_P(PixelFunctionsTest, CopyPixelWithinAndBetweenBuffers) {
    // The destination comes first: (2, 1) takes the pixel at (3, 0). In a picture 4 wide these are
    // the indices 1 * 4 + 2 = 6 and 3.
    const auto within = after("obj.copypixel(2, 1, 3, 0)", image(4, 2, known));
    MediaGpu::expectPixel(within[6], known[3]);

    auto frame = image(4, 2, known);
    // A plain pointer, so frame must outlive the runs below; it also keeps what the last run
    // writes, for the read at the end.
    render.view.frame = frame.get();
    const auto between = after("obj.pixeloption('get', 'frm') obj.copypixel(0, 0, 1, 1)",
                               image(4, 2, std::vector<Pixel>(8, Pixel{0, 0, 0, 0})));
    // The object was cleared to transparent, so the green of (1, 1), index 5, can have come from
    // the frame alone.
    MediaGpu::expectPixel(between[0], known[5]);

    // The object image it returns is ignored, because with this option both writes go to the
    // frame, at the indices 7 and 0.
    after("obj.pixeloption('put', 'framebuffer') obj.putpixel(3, 1, 0x0000ff, 1) obj.copypixel(0, 0, 0, 1)",
          image(4, 2, known));
    const auto written = MediaGpu::read(*frame);
    MediaGpu::expectPixel(written[7], {0, 0, 1, 1});
    MediaGpu::expectPixel(written[0], known[4]);
}

TEST_P(PixelFunctionsTest, MessagesOfThePixelFunctions) {
    // The option name is matched by exact case. The run names its chunk by the source text, which
    // is why the script appears in its own error position.
    EXPECT_EQ(raised("obj.pixeloption('Type', 'rgb')", image(1, 1, {{1, 1, 1, 1}})),
              "[string \"obj.pixeloption('Type', 'rgb')\"]:1: unsupported");
    // The frame buffer belongs to effect runs.
    EXPECT_THAT(movementValue("obj.pixeloption('get', 'frm') return obj.getpixel()"),
                testing::HasSubstr("not effect script."));
    // Unlike 'frm', the name 'frame' raises nothing here. The movement run has no object image, so
    // its width is 0.
    EXPECT_EQ(movementValue("obj.pixeloption('get', 'frame') return obj.getpixel()"), "0.000000");
}

// Whole pictures move through 8-bit straight colour: the rows come back as they went.
TEST_P(PixelFunctionsTest, PixelDataMovesPicturesBetweenNamedBuffers) {
    // Red and blue trade places when the format is named for the read but not for the write: the
    // block holds blue first and is taken as red first. Naming it in both calls, or in neither,
    // cancels out.
    const struct {
        const char* source;
        bool swapped; // red and blue trade places
    } rows[] = {
        {"local d, w, h = obj.getpixeldata('object') obj.putpixeldata('cache:a', d, w, h)", false},
        {"local d, w, h = obj.getpixeldata('object', 'bgra') obj.putpixeldata('cache:a', d, w, h, 'bgra')",
         false},
        {"local d, w, h = obj.getpixeldata('object', 'bgra') obj.putpixeldata('cache:a', d, w, h)", true},
        {"local d, w, h = obj.getpixeldata('object') obj.putpixeldata('tempbuffer', d, w, h) "
         "d, w, h = obj.getpixeldata('tempbuffer') obj.putpixeldata('cache:a', d, w, h)",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        // A new cache for each row, so that an entry stored by an earlier row cannot stand in for
        // one this row failed to write.
        Render::ResourceCache cache(1 << 20);
        render.cache = &cache;
        after(row.source, image(4, 2, known));
        const auto entry = cache.get("cache:a");
        ASSERT_TRUE(entry);
        const auto out = MediaGpu::read(*entry);
        ASSERT_EQ(out.size(), known.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const Pixel& p = known[i];
            // Going through 8 bits can move a channel by half a step, 0.5 / 255 or about 0.002,
            // which the tolerance of 0.003 covers. A swapped row turns (1, 0, 0.2) into (0.2, 0,
            // 1).
            MediaGpu::expectPixel(out[i], row.swapped ? Pixel{p.b, p.g, p.r, p.a} : p, 3e-3f);
        }
    }
}

TEST_P(PixelFunctionsTest, PutPixelDataResizesTheObjectButNotTheFrame) {
    Render::ResourceCache cache(1 << 20);
    render.cache = &cache;
    auto frame = image(4, 2, known);
    render.view.frame = frame.get();
    const auto run = effectRun(lookAlike);
    run->replaceBuffer(image(4, 2, known));
    const std::string text = thrownText([&] {
        // The block holds 8 pixels and the calls ask for 2, which is allowed: the object takes the
        // first two and becomes 2 by 1. The frame keeps its 4 by 2 and refuses the block.
        run->executeEffect("local d = obj.getpixeldata('object') obj.putpixeldata('object', d, 2, 1) "
                           "obj.putpixeldata('framebuffer', d, 2, 1) error(obj.w .. ' ' .. obj.h, 0)");
    });
    EXPECT_EQ(text, "2 1");
    const auto object = MediaGpu::read(*run->buffer());
    ASSERT_EQ(object.size(), 2u);
    MediaGpu::expectPixel(object[1], known[1], 3e-3f);
    // The refusal is a log line and not an error, so the script goes on to its last statement,
    // whose raised text is logged after it.
    EXPECT_EQ(log.of(System::Log::Type::Script),
              (std::vector<std::string>{"test.anm2: different buffer size", "test.anm2: 2 1"}));
    MediaGpu::expectPixel(MediaGpu::read(*frame)[0], known[0]);
}

TEST_P(PixelFunctionsTest, PixelDataRefusals) {
    Render::ResourceCache cache(1 << 20);
    render.cache = &cache;
    // Unknown buffer and format names are logged and the script continues; a read then gives no
    // values. Data that is no pixel block, or is too short, raises an error: 4 by 3 needs 12
    // pixels and the block has 8. Sizes of zero or below do nothing, and the sides count one by
    // one, as -4 * -2 is 8 and would fit the block. The short names 'tmp' and 'obj' are not
    // accepted by these two functions.
    const struct {
        const char* source;
        const char* raised;
        const char* logged;
    } rows[] = {
        {"error(select('#', obj.getpixeldata('cache:none')), 0)", "0",
         "test.anm2: invalid buffer type. name=cache:none"},
        {"error(select('#', obj.getpixeldata('tmp')), 0)", "0", "test.anm2: invalid buffer type. name=tmp"},
        {"error(select('#', obj.getpixeldata('object', 'argb')), 0)", "0",
         "test.anm2: invalid format type. name=argb"},
        {"local d = obj.getpixeldata('object') obj.putpixeldata('cache:b', d, 4, 2, 'RGBA') error('', 0)", "",
         "test.anm2: invalid format type. name=RGBA"},
        {"local d = obj.getpixeldata('object') obj.putpixeldata('obj', d, 4, 2) error('', 0)", "",
         "test.anm2: invalid buffer type. name=obj"},
        {"obj.putpixeldata('object', 'data', 1, 1)",
         "[string \"obj.putpixeldata('object', 'data', 1, 1)\"]:1: invalid userdata", nullptr},
        // A block shorter than the size asked for is never read past its end.
        {"local d = obj.getpixeldata('object')\nobj.putpixeldata('object', d, 4, 3)",
         "[string \"local d = obj.getpixeldata('object')...\"]:2: invalid userdata", nullptr},
        {"local d = obj.getpixeldata('object') obj.putpixeldata('object', d, 0, 2) "
         "obj.putpixeldata('object', d, "
         "-4, -2) error(obj.w, 0)",
         "4", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        // The log belongs to the fixture, so lines of the row before have to go first.
        log.clear();
        EXPECT_EQ(raised(row.source, image(4, 2, known)), row.raised);
        // The run's error is logged last.
        auto lines = log.of(System::Log::Type::Script);
        // Stops the test on an empty log, where pop_back would be undefined behaviour.
        ASSERT_FALSE(lines.empty());
        lines.pop_back();
        EXPECT_EQ(lines, row.logged ? std::vector<std::string>{row.logged} : std::vector<std::string>{});
        // The row that writes to this entry names its format in the wrong case, so no entry may
        // appear.
        EXPECT_FALSE(cache.get("cache:b"));
    }
    EXPECT_THAT(movementValue("obj.getpixeldata('tempbuffer')"), testing::HasSubstr("not effect script."));
}

TEST_P(PixelFunctionsTest, ClearBufferFillsTheNamedBuffer) {
    const Pixel none{0, 0, 0, 0}, orange{1, 0.4f, 0, 1};
    // Without a colour the buffer becomes fully transparent; with one it becomes opaque, so
    // 0xff6600 gives 1, 0x66 / 255 = 0.4, 0 and alpha 1. All three buffers are compared in every
    // row, so that a clear that reaches the wrong one shows.
    const struct {
        const char* source;
        Pixel object;
        Pixel frame;
        Pixel entry;
    } rows[] = {
        {"obj.clearbuffer('object')", none, known[0], known[0]},
        {"obj.clearbuffer('object', 0xff6600)", orange, known[0], known[0]},
        {"obj.clearbuffer('framebuffer', 0xff6600)", known[0], orange, known[0]},
        {"obj.clearbuffer('cache:c', 0xff6600)", known[0], known[0], orange},
        {"obj.clearbuffer('tempbuffer')", known[0], known[0], known[0]},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Render::ResourceCache cache(1 << 20);
        render.cache = &cache;
        cache.put("cache:c", MediaGpu::picture(4, 2, known), 8);
        auto frame = image(4, 2, known);
        render.view.frame = frame.get();
        MediaGpu::expectPixel(after(row.source, image(4, 2, known))[0], row.object);
        MediaGpu::expectPixel(MediaGpu::read(*frame)[0], row.frame);
        MediaGpu::expectPixel(MediaGpu::read(*cache.get("cache:c"))[0], row.entry);
        // Clearing a temporary buffer that does not exist yet raises nothing and does not create
        // it.
        EXPECT_FALSE(cache.get("tempbuffer"));
    }
    EXPECT_EQ(raised("obj.clearbuffer('tmp')", image(1, 1, known)),
              "[string \"obj.clearbuffer('tmp')\"]:1: invalid buffer type. target");
    EXPECT_THAT(movementValue("obj.clearbuffer('tempbuffer')"), testing::HasSubstr("not effect script."));
}

TEST_P(PixelFunctionsTest, CopyBufferByTheSourceAndDestination) {
    // The object's pixels in reverse order. No pixel equals the one at the same index of the
    // object, so the result tells which of the two a copy came from.
    const std::vector<Pixel> framePixels(known.rbegin(), known.rend());
    // A source that cannot be found gives false, while a pair of buffers that cannot be copied, or
    // a size the frame does not share, raises an error; in both cases the destination keeps its
    // pixels. The result 42 is width 4 * 10 + height 2. The v0 row reads the object first: its
    // second read must give the frame's opaque black, 0, and not the white of a copy made before.
    const struct {
        const char* source;
        const char* raised;
        const char* copied;                 // buffer the copy went to: "object", "frame" or a cache key
        const std::vector<Pixel>* expected; // its pixels
    } rows[] = {
        {"return obj.copybuffer('tmp', 'frm')", "true", "tempbuffer", &framePixels},
        {"return obj.copybuffer('cache:x', 'object')", "true", "cache:x", &known},
        {"obj.copybuffer('cache:x', 'object') return obj.copybuffer('frm', 'cache:x')", "true", "frame",
         &known},
        {"obj.copybuffer('cache:x', 'object') return obj.copybuffer('cache:y', 'cache:x')", "true", "cache:y",
         &known},
        {"return obj.copybuffer('frm', 'obj')", "true", "frame", &known},
        {"return obj.copybuffer('obj', 'frm') and obj.w * 10 + obj.h", "42", "object", &framePixels},
        {"obj.getpixel(0, 0) obj.copybuffer('cache:x', 'frm') return obj.copybuffer('object', 'cache:x') and "
         "'v' .. obj.getpixel(0, 0)",
         "v0", "object", &framePixels},
        {"return obj.copybuffer('object', 'cache:none')", "false", "object", &known},
        {"return obj.copybuffer('object', 'image:missing.png')", "false", "object", &known},
        {"return obj.copybuffer('frm', 'frm')", "invalid buffer type", "frame", &framePixels},
        {"return obj.copybuffer('obj', 'object')", "invalid buffer type", "object", &known},
        {"return obj.copybuffer('object', 'screen')", "invalid buffer type", "object", &known},
        {"obj.copybuffer('cache:x', 'object') return obj.copybuffer('other', 'cache:x')",
         "invalid buffer type", "object", &known},
        {"obj.putpixeldata('cache:s', obj.getpixeldata('object'), 1, 1) return obj.copybuffer('frm', "
         "'cache:s')",
         "different buffer size", "frame", &framePixels},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Render::ResourceCache cache(1 << 20);
        render.cache = &cache;
        auto frame = image(4, 2, framePixels);
        render.view.frame = frame.get();
        const auto run = effectRun(lookAlike);
        run->replaceBuffer(image(4, 2, known));
        const std::string text = thrownText([&] {
            // The function wrapper lets a row run statements before its return. Level 0 leaves the
            // returned value bare, while an error from copybuffer itself may carry a position.
            run->executeEffect(std::string("local function f() ") + row.source +
                               " end error(tostring(f()), 0)");
        });
        // Compares the end of the text, which fits both a bare value and a message behind a
        // position.
        EXPECT_THAT(text, testing::EndsWith(row.raised));
        const std::string_view copied = row.copied;
        // The buffer called 'tmp' in the script is looked up in the cache as tempbuffer, so that
        // row needs no case of its own.
        const auto out = copied == "object"  ? MediaGpu::read(*run->buffer())
                         : copied == "frame" ? MediaGpu::read(*frame)
                                             : MediaGpu::read(*cache.get(row.copied));
        ASSERT_EQ(out.size(), row.expected->size());
        for (size_t i = 0; i < out.size(); ++i) {
            MediaGpu::expectPixel(out[i], (*row.expected)[i]);
        }
    }
    Render::ResourceCache cache(1 << 20);
    render.cache = &cache;
    // An object without an image cannot be a source: the call gives false and leaves no entry
    // behind.
    EXPECT_EQ(raised("error(tostring(obj.copybuffer('cache:x', 'object')), 0)", nullptr), "false");
    EXPECT_FALSE(cache.get("cache:x"));
    EXPECT_THAT(movementValue("obj.copybuffer('tmp', 'obj')"), testing::HasSubstr("not effect script."));
}

TEST_P(PixelFunctionsTest, CopyBufferReadsImageFilesFromTheScriptFolder) {
    System::IniFile settings;
    Cache::CacheService caches(settings);
    FilterTest::FakeImageInput input;
    // Two pixels, red and blue, in a size unlike the object's 4 by 2, so that a copied picture
    // cannot be mistaken for the old one.
    input.add(u"/scripts/red.png", 2, 1, {{255, 0, 0}, {0, 0, 255}});
    const std::vector<Pixel> file = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    // A relative name is looked for in the folder given to the run, so red.png is found as
    // /scripts/red.png, and a full path works as it is. The object takes the size of the file, 2 *
    // 10 + 1 = 21. An image file cannot go straight to the frame.
    const struct {
        const char* source;
        const char* raised;
        const char* copied;
    } rows[] = {
        {"return obj.copybuffer('obj', 'image:red.png') and obj.w * 10 + obj.h", "21", "object"},
        {"return obj.copybuffer('cache:i', 'image:/scripts/red.png')", "true", "cache:i"},
        {"return obj.copybuffer('obj', 'image:blue.png')", "false", nullptr},
        {"return obj.copybuffer('frm', 'image:red.png')", "invalid buffer type", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Render::ResourceCache cache(1 << 20);
        render.cache = &cache;
        const auto run = effectRun(lookAlike, u"/scripts");
        run->replaceBuffer(image(4, 2, known));
        const std::string text = thrownText([&] {
            run->executeEffect(std::string("local function f() ") + row.source +
                               " end error(tostring(f()), 0)");
        });
        EXPECT_THAT(text, testing::EndsWith(row.raised));
        const std::string_view copied = row.copied ? row.copied : "";
        // Rows without a destination are failures; they check the object as well, which must still
        // hold its original pixels.
        const bool object = copied.empty() || copied == "object";
        const auto out = object ? MediaGpu::read(*run->buffer()) : MediaGpu::read(*cache.get(row.copied));
        const std::vector<Pixel>& expected = copied.empty() ? known : file;
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            MediaGpu::expectPixel(out[i], expected[i]);
        }
    }
}

} // namespace
