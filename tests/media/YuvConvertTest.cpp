/*
 * Checks the conversion between YUV and RGB pictures, first as arithmetic, then on the GPU. Option
 * text is parsed into global colour tables, one list per direction; the table tests look into
 * those lists and apply the transforms on the CPU, while the conversion tests send small pictures
 * through ResourceConvert or read them back from a render buffer and compare pixels. The tables
 * and the output setting are shared with other tests, so the fixtures put them back in TearDown,
 * and a test that needs its own tables loads them before it converts.
 */
#include "MediaGpu.h"
#include "media/ResourceConvert.h"
#include "media/YuvFormat.h"

#include <cstring>
#include <functional>
#include <string>

using namespace Media;
using MediaGpu::Pixel;

namespace {

// Nine numbers row by row: the rows give R, G and B, the columns take Y, Cb and Cr. The first row
// reads R = Y + 1.402 Cr, so a grey, with no chroma, keeps R = G = B = Y.
constexpr const char* bt601 = "1,0,1.402,1,-0.344136,-0.714136,1,1.772,0";
constexpr const char* bt709 = "1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0";
// The way back: rows Y, Cb and Cr, columns R, G and B. The first row sums to 1 and the others to
// 0, so white becomes Y = 1 without chroma.
constexpr const char* toBt601 = "0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312";
constexpr const char* toBt709 = "0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153,-0.045847";

std::string entry(int key, const char* name, int height, const char* coefficients) {
    return std::to_string(key) + "=" + name + "," + std::to_string(height) + "," + coefficients + "\n";
}

void loadTables(const std::string& text) {
    System::IniFile options;
    options.loadMemory(text);
    YUVformat::InitializeColorTable(options);
}

// Each test reads its own tables; the shared ones come back afterwards for the other tests.
class YuvTableTest : public ::testing::Test {
protected:
    void TearDown() override { YUVformat::InitializeColorTable(MediaGpu::shared().options); }

    static void load(const std::string& text) { loadTables(text); }

    // BT.601 below 720 lines, BT.709 from there on, in both directions.
    static void loadBoth() {
        load("[YUV2RGB]\n" + entry(0, "BT.601", 0, bt601) + entry(1, "BT.709", 720, bt709) + "[RGB2YUV]\n" +
             entry(0, "BT.601", 0, toBt601) + entry(1, "BT.709", 720, toBt709));
    }
};

// Components left out of an initialiser are 0, as is the fourth of the decoding inputs; decode
// puts 1 in its place.
struct Vec4 {
    double v[4];
};

// What transformColorOpaque does: rows applied to (input + offset), the input's fourth component 1.
Vec4 decode(const ColorTransform& set, Vec4 in) {
    // For limited white Y is 235/255: the offset takes off 16/255, leaving 219/255, and a scale of
    // 255/219 in the matrix brings that to 1.
    Vec4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.v[r] += set.transform[r][c] * ((c == 3 ? 1.0 : in.v[c]) + set.offset[c]);
    return out;
}

// What transformColor does: rows applied to the input, then the offset.
Vec4 encode(const ColorTransform& set, Vec4 in) {
    Vec4 out{};
    for (int r = 0; r < 4; ++r) {
        // The offset comes in once per row and unscaled, unlike in decode, where the matrix
        // multiplies it too. That puts neutral chroma directly at 128/255.
        out.v[r] = set.offset[r];
        for (int c = 0; c < 4; ++c)
            out.v[r] += set.transform[r][c] * in.v[c];
    }
    return out;
}

} // namespace

TEST_F(YuvTableTest, SetsTurnCodeValuesIntoColoursAndBack) {
    loadBoth();
    const auto& in = YUVformat::yuvToRgb()[0];
    const auto& out = YUVformat::rgbToYuv()[0];
    // One step of an 8-bit and of a signed 16-bit normalised sample, as a shader sees them.
    const double n = 1.0 / 255, s = 1.0 / 32767;
    struct Case {
        const char* what;
        const ColorTransform& set;
        bool decoding;
        Vec4 input;
        Vec4 expected;
    };
    // Limited range spreads chroma over 224 steps: Cr 240 is (240 - 128) / 224 = 0.5, which gives
    // R = 1.402 * 0.5 = 0.701. Full range divides by 255, so Cb 255 comes to 127/255. In YC48 4096
    // stands for 1: Y 2048 and Cr 1024 give R = 0.5 + 1.402 * 0.25 = 0.8505.
    const Case cases[] = {
        // Decoding input comes as (Cb, Y, Cr) from YUY2, as (Y, Cb, Cr) from YC48.
        {"limited white", in.limited, true, {128 * n, 235 * n, 128 * n}, {1, 1, 1, 1}},
        {"limited black", in.limited, true, {128 * n, 16 * n, 128 * n}, {0, 0, 0, 1}},
        {"limited full red chroma", in.limited, true, {128 * n, 16 * n, 240 * n}, {0.701, -0.357068, 0, 1}},
        {"full white", in.full, true, {128 * n, 255 * n, 128 * n}, {1, 1, 1, 1}},
        {"full black", in.full, true, {128 * n, 0, 128 * n}, {0, 0, 0, 1}},
        {"full blue chroma",
         in.full,
         true,
         {255 * n, 0, 128 * n},
         {0, -0.344136 * 127 * n, 1.772 * 127 * n, 1}},
        {"YC48 white", in.yc48, true, {4096 * s, 0, 0}, {1, 1, 1, 1}},
        {"YC48 red chroma", in.yc48, true, {2048 * s, 0, 1024 * s}, {0.5 + 0.3505, 0.5 - 0.178534, 0.5, 1}},
        {"limited from white", out.limited, false, {1, 1, 1, 1}, {235 * n, 128 * n, 128 * n, 1}},
        {"limited from black", out.limited, false, {0, 0, 0, 0.5}, {16 * n, 128 * n, 128 * n, 0.5}},
        {"full from white", out.full, false, {1, 1, 1, 1}, {1, 128 * n, 128 * n, 1}},
        {"YC48 from red", out.yc48, false, {1, 0, 0, 1}, {1224.704 * s, -691.1427 * s, 2048 * s, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec4 got = c.decoding ? decode(c.set, c.input) : encode(c.set, c.input);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got.v[i], c.expected.v[i], 2e-5) << i;
    }
    // The offsets are the floats nearest to the code values, as the passes add them.
    EXPECT_EQ(in.limited.offset[1], float(-16.0 / 255));
    EXPECT_EQ(out.limited.offset[2], float(128.0 / 255));
}

TEST_F(YuvTableTest, ReadingStopsAtTheFirstMissingKeyAndKeepsDuplicates) {
    // Key 2 is missing, so reading ends after two entries and "C" under key 3 is not found.
    load("[YUV2RGB]\n" + entry(0, "A", 0, bt601) + entry(1, "A", 0, bt709) + entry(3, "C", 0, bt601) +
         "[RGB2YUV]\n" + entry(0, "X", 0, toBt601));
    ASSERT_EQ(YUVformat::yuvToRgb().size(), 2u);
    // The find functions count from 1 and return 0 for an unknown name, so 1 means the entry at
    // index 0.
    EXPECT_EQ(YUVformat::findYUV2RGB(u"A"), 1) << "the first of two entries with one name";
    EXPECT_EQ(YUVformat::findYUV2RGB(u"C"), 0);
    EXPECT_EQ(YUVformat::findYUV2RGB(u""), 0);
    EXPECT_EQ(YUVformat::findRGB2YUV(u"X"), 1);
    EXPECT_EQ(YUVformat::findRGB2YUV(u"A"), 0) << "each direction has its own names";

    std::string many = "[YUV2RGB]\n";
    for (int i = 0; i <= 100; ++i)
        many += entry(i, "E", i, bt601);
    load(many + "[RGB2YUV]\n" + entry(0, "X", 0, toBt601));
    EXPECT_EQ(YUVformat::yuvToRgb().size(), 100u) << "key 100 is never read";
}

TEST_F(YuvTableTest, HeightChoosesTheLatestThresholdReached) {
    struct Case {
        std::vector<int32_t> thresholds;
        int32_t height;
        size_t expected;
    };
    // The results fit a choice that starts at the first entry and passes to a later one whose
    // threshold is reached and not below the current one's. {0, 720, 720} at 1080 ends at 2, {0,
    // 1080, 720} stays at 1 since 720 is below 1080, and {720, 0} at 480 stays at 0 although only
    // the second threshold is reached.
    const Case cases[] = {
        {{0, 720}, 1080, 1}, {{0, 720}, 480, 0},       {{0, 720}, 720, 1},
        {{720, 0}, 1080, 0}, {{720, 0}, 480, 0},       {{0, 0}, 100, 1},
        {{500}, 100, 0},     {{0, 720, 720}, 1080, 2}, {{0, 1080, 720}, 1080, 1},
    };
    for (const auto& c : cases) {
        YUVformat::List list;
        for (int32_t threshold : c.thresholds)
            list.push_back({u"", {}, {}, {}, threshold});
        EXPECT_EQ(YUVformat::selectByHeight(list, c.height), c.expected) << c.height;
    }
}

TEST_F(YuvTableTest, ColourSpaceNumbersCountFromOneAndStopAtTheLast) {
    loadBoth();
    const auto& list = YUVformat::yuvToRgb();
    // Number 0 leaves the choice to the height. A number from 1 up overrides it: 1 gives the first
    // entry even at 1080 lines, and 7 gives the last of the two even at 480, where the height
    // would have chosen BT.601.
    EXPECT_EQ(YUVformat::choose(list, 0, 1080).name, u"BT.709");
    EXPECT_EQ(YUVformat::choose(list, 0, 480).name, u"BT.601");
    EXPECT_EQ(YUVformat::choose(list, 1, 1080).name, u"BT.601");
    EXPECT_EQ(YUVformat::choose(list, 7, 480).name, u"BT.709");
    EXPECT_EQ(YUVformat::choose(list, -1, 1080).name, u"BT.709");
}

TEST_F(YuvTableTest, BadSettingsEndTheStart) {
    const std::string rgb2yuv = "[RGB2YUV]\n" + entry(0, "X", 0, toBt601);
    struct Case {
        std::string options;
        const char* message;
        const char* place;
    };
    // Each text has one defect: too few coefficients, ten instead of nine, a height that is no
    // integer, a coefficient that is no number, then one or the other section missing. In the last
    // text the keys begin at 1; reading starts at key 0 and stops there, so the list stays empty.
    const Case cases[] = {
        {"[YUV2RGB]\n0=A,0,1,2\n" + rgb2yuv, "yuv color setting invalid\n\n[Note]\n",
         "Media::YUVformat::ColorValues::ColorValues()"},
        {"[YUV2RGB]\n0=A,0," + std::string(bt601) + ",1\n" + rgb2yuv, "yuv color setting invalid\n",
         "Media::YUVformat::ColorValues::ColorValues()"},
        {"[YUV2RGB]\n0=A,tall," + std::string(bt601) + "\n" + rgb2yuv,
         "ini file parameter invalid format(int) or undefined.\n", "System::IniFile::VALUE::toInt()"},
        {"[YUV2RGB]\n0=A,0,one,0,1.402,1,-0.344136,-0.714136,1,1.772,0\n" + rgb2yuv,
         "ini file parameter invalid format(double) or undefined.\n", "System::IniFile::VALUE::toDouble()"},
        {rgb2yuv, "no yuv color setting\n", "Media::YUVformat::InitializeColorTable()"},
        {"[YUV2RGB]\n" + entry(0, "A", 0, bt601), "no yuv color setting\n",
         "Media::YUVformat::InitializeColorTable()"},
        {"[YUV2RGB]\n1=A,0," + std::string(bt601) + "\n" + rgb2yuv, "no yuv color setting\n",
         "Media::YUVformat::InitializeColorTable()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        try {
            load(c.options);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // rfind from position 0 matches only at the start, so the message must begin with this
            // text; what follows it, such as a note, is left open.
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
            EXPECT_NE(text.find(std::string("[Place]\n") + c.place), std::string::npos) << text;
        }
    }
}

namespace {

class YuvConvertTest : public MediaGpu::Test {
protected:
    // Some tests here change the output setting as well as the tables. Left in place, a space or
    // range chosen by one test would alter the YUY2 read-backs of the next.
    void TearDown() override {
        YUVformat::InitializeColorTable(MediaGpu::shared().options);
        MediaGpu::service().config.setOutputYuv({});
        MediaGpu::Test::TearDown();
    }

    // A 2-pixel-wide image whose rows are given as raw components, 8 or 16 bits each.
    static std::shared_ptr<ImageBuffer> image(uint32_t format, uint32_t height,
                                              const std::vector<int>& values) {
        auto picture = ImageBuffer::make(format, 2, height);
        const bool wide = format == Dxgi::R16G16B16A16_FLOAT || format == Dxgi::R16G16B16A16_UNORM ||
                          format == Dxgi::R16G16B16A16_SNORM;
        // Taken from the values and not from the width, because the formats differ: a row of two
        // pixels is 4 values in YUY2, one pair, but 8 in RGBA.
        const size_t perRow = values.size() / height;
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t i = 0; i < perRow; ++i) {
                const int value = values[y * perRow + i];
                if (wide) {
                    // Keeps the bits of a negative YC48 sample: -1024 is stored as 0xFC00, which
                    // reads back as -1024. Half floats arrive as bit patterns already.
                    const auto word = uint16_t(value);
                    std::memcpy(picture->row(y) + i * 2, &word, 2);
                } else {
                    picture->row(y)[i] = uint8_t(value);
                }
            }
        }
        return picture;
    }

    static std::vector<Pixel> convert(const ImageBuffer& picture, YuvOption option = {}) {
        ResourceBuffer target(0, 0);
        ResourceConvert().convert(picture, target, option);
        EXPECT_EQ(target.width, picture.width);
        EXPECT_EQ(target.height, picture.height);
        return MediaGpu::read(target);
    }

    static std::unique_ptr<RenderBuffer> frameOf(const std::vector<Pixel>& pixels) {
        auto source = MediaGpu::picture(uint32_t(pixels.size()), 1, pixels);
        auto target = MediaGpu::frame(source->width, 1);
        MediaGpu::shaders().copy.drawToRenderBuffer(*target, *source);
        return target;
    }
};

// Bit patterns, not numbers: image() writes them as they are into a half-float picture.
const int h1 = GpuTest::toHalf(1), hHalf = GpuTest::toHalf(0.5f), hQuarter = GpuTest::toHalf(0.25f);

} // namespace

TEST_F(YuvConvertTest, EachInputFormatBecomesPremultipliedWorkingPixels) {
    const float n = 1.0f / 255, a = 128 * n;
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<int> values; // 2 x 2 pixels, row by row
        YuvOption option;
        std::vector<Pixel> expected;
    };
    // Straight alpha is multiplied in: red at alpha 128 becomes (128/255, 0, 0, 128/255), and
    // white at alpha 0 becomes all zeros. The 16-bit case keeps 16384 as 0.25 at alpha 0.5. YUY2
    // bytes run Y, Cb, Y, Cr, so 128, 128, 64, 192 are two pixels that share Cr 192 - 128 = 64;
    // the option {0, 1} picks the matrix by height and full range.
    const Case cases[] = {
        {"half floats are copied as they are",
         Dxgi::R16G16B16A16_FLOAT,
         {h1, 0, 0, h1, hQuarter, hQuarter, 0, hHalf, 0, 0, 0, 0, hHalf, hHalf, hHalf, hHalf},
         {},
         {{1, 0, 0, 1}, {0.25f, 0.25f, 0, 0.5f}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}}},
        {"16-bit unsigned is taken as premultiplied",
         Dxgi::R16G16B16A16_UNORM,
         {65535, 0, 0, 65535, 16384, 0, 0, 32768, 0, 65535, 0, 65535, 0, 0, 0, 0},
         {},
         {{1, 0, 0, 1}, {0.25f, 0, 0, 0.5f}, {0, 1, 0, 1}, {0, 0, 0, 0}}},
        {"RGBA is straight alpha",
         Dxgi::R8G8B8A8_UNORM,
         {255, 0, 0, 128, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 255, 64},
         {},
         {{a, 0, 0, a}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 64 * n, 64 * n}}},
        {"BGRA is straight alpha in the other order",
         Dxgi::B8G8R8A8_UNORM,
         {0, 0, 255, 128, 0, 255, 0, 255, 255, 255, 255, 0, 255, 0, 0, 64},
         {},
         {{a, 0, 0, a}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 64 * n, 64 * n}}},
        {"RGB24 is opaque whatever the fourth byte",
         Dxgi::B8G8R8X8_UNORM,
         {0, 0, 255, 0, 255, 128, 0, 7, 0, 0, 0, 255, 255, 255, 255, 128},
         {},
         {{1, 0, 0, 1}, {0, 128 * n, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}}},
        {"YC48 through the matrix",
         Dxgi::R16G16B16A16_SNORM,
         {4096, 0, 0, 0, 0, 0, 0, 0, 2048, 0, 1024, 0, 2048, 0, -1024, 0},
         {},
         {{1, 1, 1, 1}, {0, 0, 0, 1}, {0.8505f, 0.3214f, 0.5f, 1}, {0.1495f, 0.6785f, 0.5f, 1}}},
        {"YUY2 pairs share their chroma",
         Dxgi::YUY2,
         {0, 128, 255, 128, 128, 128, 64, 192},
         {0, 1},
         {{0, 0, 0, 1},
          {1, 1, 1, 1},
          {(128 + 1.402f * 64) * n, (128 - 0.714136f * 64) * n, 128 * n, 1},
          {(64 + 1.402f * 64) * n, (64 - 0.714136f * 64) * n, 64 * n, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pixels = convert(*image(c.format, 2, c.values), c.option);
        ASSERT_EQ(pixels.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            MediaGpu::expectPixel(pixels[i], c.expected[i], 4e-3f);
    }
}

TEST_F(YuvConvertTest, Yuy2BlackAndWhiteFollowTheRange) {
    struct Case {
        int32_t range;
        int black, white;
    };
    // Limited range for 0, full range for 1; 2 gives the same levels as 1 for YUY2. Chroma stays
    // at 128, its neutral value, so only the Y scale is tested.
    for (const Case c : {Case{0, 16, 235}, Case{1, 0, 255}, Case{2, 0, 255}}) {
        SCOPED_TRACE(c.range);
        const auto pixels = convert(*image(Dxgi::YUY2, 1, {c.black, 128, c.white, 128}), {0, c.range});
        MediaGpu::expectPixel(pixels[0], {0, 0, 0, 1}, 4e-3f);
        MediaGpu::expectPixel(pixels[1], {1, 1, 1, 1}, 4e-3f);
    }
}

TEST_F(YuvConvertTest, YuvInputTakesTheChosenMatrix) {
    loadTables("[YUV2RGB]\n" + entry(0, "BT.601", 0, bt601) + entry(1, "BT.709", 720, bt709) + "[RGB2YUV]\n" +
               entry(0, "BT.601", 0, toBt601));
    const float n = 1.0f / 255;
    // Y is 0 and Cr 255, which keeps the matrices easy to tell apart: R is 1.402 * 127/255 = 0.698
    // with BT.601 and 0.784 with BT.709. The negative green is kept, as the working format holds
    // floats.
    const auto red = image(Dxgi::YUY2, 1, {0, 128, 0, 255});
    const float cr = 127 * n;
    // A single line is below the threshold of 720, so 0 means BT.601 here; 2 is the second entry,
    // and 9 goes to the last.
    MediaGpu::expectPixel(convert(*red, {0, 1})[0], {1.402f * cr, -0.714136f * cr, 0, 1}, 4e-3f);
    MediaGpu::expectPixel(convert(*red, {2, 1})[0], {1.5748f * cr, -0.468124f * cr, 0, 1}, 4e-3f);
    MediaGpu::expectPixel(convert(*red, {9, 1})[0], {1.5748f * cr, -0.468124f * cr, 0, 1}, 4e-3f);
}

TEST_F(YuvConvertTest, ADestinationOfAnotherSizeTakesTheImagesSize) {
    const auto picture =
        image(Dxgi::R8G8B8A8_UNORM, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0});
    ResourceBuffer target(5, 3);
    ResourceConvert().convert(*picture, target);
    EXPECT_EQ(target.width, 2u);
    EXPECT_EQ(target.height, 2u);
    MediaGpu::expectPixel(MediaGpu::read(target)[2], {0, 0, 1, 1});
    // Held so that the second conversion can be seen to write into the same texture.
    const auto texture = target.texture;
    ResourceConvert().convert(*picture, target);
    EXPECT_EQ(target.texture, texture) << "one of the image's size is reused";

    // The constructor from an image converts the formats other than the working one.
    ResourceBuffer made(*picture);
    EXPECT_EQ(made.format, Dxgi::R16G16B16A16_FLOAT);
    MediaGpu::expectPixel(MediaGpu::read(made)[1], {0, 1, 0, 1});
}

TEST_F(YuvConvertTest, ReadsYc48AndYuy2FromTheWorkingFormat) {
    loadTables("[YUV2RGB]\n" + entry(0, "BT.601", 0, bt601) + "[RGB2YUV]\n" + entry(0, "BT.601", 0, toBt601) +
               entry(1, "BT.709", 720, toBt709));
    auto& config = MediaGpu::service().config;
    // The third pixel has blue 1 at alpha 0.5. The read-back uses its colour as it stands, without
    // dividing by alpha: Y is 0.114 * 4096 = 467 and Cb 0.5 * 4096 = 2048, while alpha becomes 0.5
    // * 32767, rounded to 16384.
    const auto frame = frameOf({{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 0, 1, 0.5f}, {0, 0, 0, 1}});

    const auto yc48 = frame->readImage(Dxgi::R16G16B16A16_SNORM, false);
    ASSERT_EQ(yc48->format, Dxgi::R16G16B16A16_SNORM);
    ASSERT_EQ(yc48->width, 4u);
    const auto* samples = reinterpret_cast<const int16_t*>(yc48->row(0));
    const int expected[4][4] = {
        {4096, 0, 0, 32767}, {1225, -691, 2048, 32767}, {467, 2048, -333, 16384}, {0, 0, 0, 32767}};
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(samples[p * 4 + i], expected[p][i], 2) << p << "," << i;

    struct Case {
        const char* what;
        std::u16string space;
        int32_t range;
        uint8_t expected[8];
    };
    // Red has a Y of about 16 + 219 * 0.299 = 81 in limited range, 255 * 0.299 = 76 in full range
    // and 16 + 219 * 0.2126 = 63 with BT.709. The frame is one line high, so an unknown name falls
    // back to the height and gets BT.601, like the first case.
    const Case cases[] = {
        // Each pair: Y left, Cb left, Y right, Cr left; the right pixel's chroma is dropped.
        {"limited", u"", 0, {235, 128, 81, 128, 41, 240, 16, 110}},
        {"full", u"", 1, {255, 128, 76, 128, 29, 255, 0, 107}},
        {"by name", u"BT.709", 0, {235, 128, 63, 128, 32, 240, 16, 118}},
        {"unknown name by height", u"BT.2020", 0, {235, 128, 81, 128, 41, 240, 16, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.setOutputYuv({c.space, c.range});
        const auto yuy2 = frame->readImage(Dxgi::YUY2, false);
        ASSERT_EQ(yuy2->format, Dxgi::YUY2);
        ASSERT_EQ(yuy2->width, 4u);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(yuy2->row(0)[i], c.expected[i], 1) << i;
    }
}

// An export starts the read-back on the render thread and draws the next frame into the same buffer
// before another thread waits for it.
TEST_F(YuvConvertTest, AStartedYuvReadBackKeepsThePictureOfItsStart) {
    loadTables("[YUV2RGB]\n" + entry(0, "BT.601", 0, bt601) + "[RGB2YUV]\n" + entry(0, "BT.601", 0, toBt601));
    struct Case {
        uint32_t format;
        std::vector<int> expected; // the first pixel's samples, or the first pair's bytes
        int black;                 // the first byte of a black picture
    };
    const Case cases[] = {
        {Dxgi::R16G16B16A16_SNORM, {4096, 0, 0, 32767}, 0},
        {Dxgi::YUY2, {235, 128, 81, 128}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto frame = frameOf({{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}});
        auto started = frame->startReadImage(c.format, false);
        const auto later = frameOf({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}});
        // Overwrites the frame between start and wait. If the start only noted the request and the
        // copy were made in wait(), the checks below would find black.
        MediaGpu::shaders().copy.drawViewToRenderBuffer(*frame, later->createShaderResourceView());
        const auto image = started.wait();
        ASSERT_EQ(image->format, c.format);
        ASSERT_EQ(image->width, 4u);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const int value = c.format == Dxgi::YUY2 ? image->row(0)[i]
                                                     : reinterpret_cast<const int16_t*>(image->row(0))[i];
            EXPECT_NEAR(value, c.expected[i], 2) << i;
        }
        // Shows that the black picture did reach the frame; without this the test would also pass
        // if the draw had done nothing.
        EXPECT_NEAR(frame->readImage(c.format, false)->row(0)[0], c.black, 1) << "the later picture";
    }
}

TEST_F(YuvConvertTest, UnsupportedPairsFailNamingBothFormats) {
    const auto working = image(Dxgi::R16G16B16A16_FLOAT, 1, std::vector<int>(8, 0));
    const auto yuy2 = image(Dxgi::YUY2, 1, {16, 128, 16, 128});
    ImageBuffer floats;
    floats.format = 2; // 32-bit float RGBA
    floats.resize(2, 1, 32);
    auto rgbaTarget = ResourceBuffer::makeUnique(2, 1, Dxgi::R8G8B8A8_UNORM);
    auto rgbaFrame = std::make_unique<RenderBuffer>();
    rgbaFrame->format = Dxgi::R8G8B8A8_UNORM;
    rgbaFrame->createTexture2D(2, 1);
    auto workingFrame = MediaGpu::frame(2, 1);
    struct Case {
        const char* note;
        std::function<void()> run;
    };
    // The source format stands left of the arrow, the destination right. The working format shows
    // as 10, RGBA as 28 and Dxgi::YUY2 as 69.
    const Case cases[] = {
        {"DXGI format 2 -> 10",
         [&] {
             ResourceBuffer target(0, 0);
             ResourceConvert().convert(floats, target);
         }},
        {"DXGI format 10 -> 28", [&] { ResourceConvert().convert(*working, *rgbaTarget); }},
        {"DXGI format 69 -> 28", [&] { ResourceConvert().convert(*yuy2, *rgbaTarget); }},
        {"DXGI format 28 -> 13", [&] { rgbaFrame->readImage(Dxgi::R16G16B16A16_SNORM, false); }},
        {"DXGI format 10 -> 87",
         [&] {
             std::shared_ptr<ImageBuffer> out;
             ResourceConvert().convert(out, *workingFrame, Dxgi::B8G8R8A8_UNORM);
         }},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no error for " << c.note;
        } catch (const std::runtime_error& error) {
            // The whole text is compared here, so the note must name both formats in the right
            // order and nothing may follow the place.
            EXPECT_EQ(std::string(error.what()), std::string("unsupported convert format.\n\n[Note]\n") +
                                                     c.note +
                                                     "\n\n[Place]\nMedia::ResourceConvert::convert()");
        }
    }
}
