/*
 * Exercises the two kinds of timer and the clipboard on a running event loop. The timer tests set
 * a callback, start the timer and then block in loop.run() until some callback calls loop.quit(),
 * so a timer that never fires would leave them waiting. The clipboard tests follow a picture from
 * its header through the converter to the bytes placed on the clipboard. Use without a loop or
 * from another thread is expected to throw.
 */
#include "UiThreadTest.h"
#include "core/Clipboard.h"
#include "core/Sync.h"
#include "core/Timer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::UiThreadTest;

TEST_F(UiThreadTest, SyncTimerRunsItsCallbackEveryIntervalOnTheLoop) {
    constexpr int kIntervalMs = 25;
    Sync::Timer timer;
    std::vector<Clock::time_point> ticks;
    timer.watch([&] {
        ticks.push_back(Clock::now());
        if (ticks.size() == 3)
            loop.quit();
    });
    // Taken before the timer is armed, so the measured time cannot come out shorter than the real
    // wait.
    const Clock::time_point start = Clock::now();
    timer.setInterval(kIntervalMs);
    loop.run();
    timer.clear();

    ASSERT_EQ(ticks.size(), 3u);
    // Only lower bounds are checked, 25 ms for the first tick and 75 ms for the third: a busy
    // machine may delay a tick by any amount.
    EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(kIntervalMs));
    EXPECT_GE(ticks[2] - start, std::chrono::milliseconds(3 * kIntervalMs));
}

TEST_F(UiThreadTest, SyncTimerRefusesAnIntervalTheSystemRefuses) {
    Sync::Timer timer;
    try {
        timer.setInterval(0);
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        // rfind with position 0 looks only at the start, which makes it a prefix test; what
        // follows the prefix is left open.
        EXPECT_EQ(std::string(error.what()).rfind("SetWaitableTimer() failed.", 0), 0u) << error.what();
    }
}

TEST_F(UiThreadTest, UiTimerReArmedKeepsItsIdAndClearsItselfFromItsCallback) {
    System::Timer timer;
    int ticks = 0;
    // With a minute to wait, this callback cannot run during the test. It only obtains an id for
    // the second set to keep.
    timer.set(60000, [] {});
    const unsigned id = timer.id();
    ASSERT_NE(id, 0u);
    // The new interval and callback replace the old ones: the loop would not end with the first.
    timer.set(5, [&] {
        if (++ticks == 2) {
            // The callback goes on after clear() and uses its captured loop, so clearing must not
            // destroy the function object while it is running.
            timer.clear();
            loop.quit();
        }
    });
    EXPECT_EQ(timer.id(), id);
    loop.run();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(timer.id(), 0u);
    timer.clear();                // a stopped timer: nothing happens
    System::Timer::timerProc(id); // no longer in the table: ignored
    EXPECT_EQ(ticks, 2);
}

// Stopping the watch from its own callback: the timer keeps running, but nothing is called any more.
TEST_F(UiThreadTest, SyncTimerWatchEndsWithAnEmptyCallback) {
    Sync::Timer timer;
    int ticks = 0;
    timer.watch([&] {
        ++ticks;
        // Replaces the callback from inside itself. The separate timer below ends the loop after
        // 60 ms, time enough for several 5 ms intervals, so a count of one shows that the later
        // ones called nothing.
        timer.watch({});
    });
    timer.setInterval(5);
    System::Timer stop;
    stop.set(60, [&] { loop.quit(); });
    loop.run();
    EXPECT_EQ(ticks, 1);
}

TEST(UiTimers, WithoutTheUiLoopNeitherKindOfTimerStarts) {
    System::Timer timer;
    // The two kinds fail at different points: this one can be constructed and throws on set,
    // keeping id 0, while the waitable one throws from its constructor.
    EXPECT_THROW(timer.set(10, [] {}), std::runtime_error);
    EXPECT_EQ(timer.id(), 0u);
    try {
        Sync::Timer waitable;
        FAIL() << "made without a loop";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("CreateWaitableTimer() failed.", 0), 0u) << error.what();
    }
}

TEST(ClipboardHeader, SizeAndDepthFollowTheFormat) {
    // The image size is the row length rounded up to a multiple of four, times the height. One
    // pixel at 24 bits is 3 bytes and takes 4; 101 pixels take 303 and are padded to 304, which
    // makes 15200 for 50 rows.
    struct Case {
        std::uint32_t width, height, format;
        std::uint16_t bitCount;
        std::uint32_t sizeImage;
    } cases[] = {
        {101, 50, 87, 32, 20200},                     // 404-byte rows
        {101, 50, 88, 24, 15200},                     // 303-byte rows padded to 304
        {101, 50, 28, 24, 15200}, {4, 3, 88, 24, 36}, // 12-byte rows need no padding
        {1, 1, 10, 24, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        System::BitmapInfoHeader header =
            System::Clipboard::makeBitmapInfoHeader(c.width, c.height, c.format);
        EXPECT_EQ(header.size, 40u);
        EXPECT_EQ(header.width, static_cast<std::int32_t>(c.width));
        // The height stays positive, which in a DIB means that the rows are stored from the bottom
        // up.
        EXPECT_EQ(header.height, static_cast<std::int32_t>(c.height));
        EXPECT_EQ(header.planes, 1);
        EXPECT_EQ(header.bitCount, c.bitCount);
        EXPECT_EQ(header.compression, 0u);
        EXPECT_EQ(header.sizeImage, c.sizeImage);
        // Joined with OR, the fields give zero only if both of them are zero.
        EXPECT_EQ(header.xPelsPerMeter | header.yPelsPerMeter, 0);
        EXPECT_EQ(header.clrUsed | header.clrImportant, 0u);
    }
}

// Fills the pixel block with one byte value and records the header it was given.
class FilledImage : public System::ClipboardImage {
public:
    FilledImage(std::uint32_t width, std::uint32_t height, std::uint32_t format)
        : m_width(width), m_height(height), m_format(format) {}
    std::uint32_t width() const override { return m_width; }
    std::uint32_t height() const override { return m_height; }
    std::uint32_t format() const override { return m_format; }
    // The destination must have room for header.sizeImage bytes, since that many are written. The
    // method is const, so the header it records is a mutable member.
    void convertToDIB(const System::BitmapInfoHeader& header, std::byte* destination) const override {
        given = header;
        std::memset(destination, 0x5A, header.sizeImage);
    }
    mutable System::BitmapInfoHeader given;

private:
    std::uint32_t m_width, m_height, m_format;
};

TEST_F(UiThreadTest, ClipboardTakesTextAndPictures) {
    std::u16string text;
    ASSERT_TRUE(System::Clipboard::setText(u"字幕テキスト"));
    ASSERT_TRUE(System::Clipboard::getText(text));
    EXPECT_EQ(text, u"字幕テキスト");

    FilledImage image(101, 50, 87);
    ASSERT_TRUE(System::Clipboard::setImage(image));
    // Only a picture now: no text.
    text = u"unchanged";
    // On failure the output string keeps its old content, so a caller has to look at the result
    // and not at the text.
    EXPECT_FALSE(System::Clipboard::getText(text));
    EXPECT_EQ(text, u"unchanged");

    EXPECT_EQ(image.given.sizeImage, 20200u);
    QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data("image/bmp");
    // A BMP file is a 14-byte file header, the 40-byte info header and then the pixels.
    ASSERT_EQ(bmp.size(), 14 + 40 + 20200);
    System::BitmapInfoHeader header;
    // Copied out rather than read through a cast, because offset 14 is not aligned for the
    // header's 32-bit fields.
    std::memcpy(&header, bmp.constData() + 14, 40);
    EXPECT_EQ(header.bitCount, 32);
    EXPECT_EQ(header.sizeImage, 20200u);
    // The first and the last pixel byte both carry the fill value, so the block begins right
    // behind the headers and reaches the end of the data.
    EXPECT_EQ(bmp.at(14 + 40), 0x5A);
    EXPECT_EQ(bmp.back(), 0x5A);
}

TEST(Clipboard, FailsAwayFromTheUiThread) {
    // The application must exist first; otherwise the calls could fail for want of one and say
    // nothing about the thread.
    TestSupport::ensureUiApplication();
    std::thread other([] {
        std::u16string text;
        EXPECT_THROW(System::Clipboard::getText(text), std::runtime_error);
        EXPECT_THROW(System::Clipboard::setText(u"x"), std::runtime_error);
    });
    other.join();
}

} // namespace
