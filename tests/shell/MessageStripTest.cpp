/*
 * Checks the message strip at the bottom of the window: its rectangle, its texts, the wait cursor
 * and the places of its parts. Redraws are counted through the callback given to the strip, and
 * cursor changes are read from the router and from the devices below it. Each strip starts fresh,
 * but the steps within a test build on each other, so their redraw counts are running totals.
 */
#include "shell/MessageStrip.h"

#include "controls/WindowMouseService.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Window;

namespace {

// Keeps each cursor id it is asked to set, in order, so repeated settings can be counted; the
// other answers are fixed.
class CursorDevices : public Platform::Ui::InputDevices {
public:
    uint64_t tickCount() const override { return 0; }
    Platform::Ui::Point cursorPos() const override { return {}; }
    void setCursorPos(Platform::Ui::Point) override {}
    bool isKeyDown(uint32_t) const override { return false; }
    std::optional<Platform::Ui::Rgb> screenPixel(Platform::Ui::Point) const override { return std::nullopt; }
    bool setCursor(int id) override {
        shown.push_back(id);
        return true;
    }
    std::vector<int> shown;
};

// The strip is given only the redraw callback. The router is there so that the strip's cursor
// requests have somewhere to arrive and can be read back.
struct Strip {
    CursorDevices devices;
    WindowMouseService router{devices};
    int redraws = 0;
    MessageStrip strip{[this] { ++redraws; }};
};

// The top edge is the client height less the strip's height: 700 - 24 = 676. It is not held at
// zero, so an empty client gives -24.
TEST(MessageStrip, LiesBelowThePanes) {
    struct Case {
        DockMetrics metrics;
        Rect rect;
    };
    for (const Case& c :
         {Case{{1000, 700, 5, 24, 20}, {0, 676, 1000, 24}}, Case{{0, 0, 5, 24, 20}, {0, -24, 0, 24}},
          Case{{300, 200, 8, 30, 20}, {0, 170, 300, 30}}}) {
        EXPECT_EQ(MessageStrip::rect(c.metrics), c.rect) << c.metrics.clientWidth;
    }
}

// A null pointer keeps the text of that side, and passing an equal text does not redraw. The first
// three calls after the initial one therefore leave the count at 1.
TEST(MessageStrip, NullTextsStayAndOnlyChangesRedraw) {
    Strip s;
    const std::u16string left = u"12 / 300", right = u"1920x1080", other = u"13 / 300";
    s.strip.setText(&left, &right);
    EXPECT_EQ(s.redraws, 1);
    s.strip.setText(&left, nullptr);
    s.strip.setText(nullptr, &right);
    s.strip.setText(nullptr, nullptr);
    EXPECT_EQ(s.redraws, 1);
    s.strip.setText(&other, nullptr);
    EXPECT_EQ(s.redraws, 2);
    EXPECT_EQ(s.strip.leftText(), other);
    EXPECT_EQ(s.strip.rightText(), right);
    // No message is set here, so the strip shows the left text.
    EXPECT_EQ(s.strip.shownText(), other);
}

// The second text is joined to the first with a space. A change of progress alone redraws but does
// not set the cursor again, and an empty text brings the arrow back even though the progress is
// still 0.5.
TEST(MessageStrip, MessageShowsTheWaitCursorUntilCleared) {
    Strip s;
    const std::u16string file = u"a.zel2";
    struct Step {
        std::u16string text;
        const std::u16string* sub;
        float progress;
        std::u16string message;
        int redraws;
        int cursor;
    };
    const std::vector<Step> steps = {
        {u"読み込み中", &file, 0, u"読み込み中 a.zel2", 1, Cursor::Wait},
        {u"読み込み中", &file, 0, u"読み込み中 a.zel2", 1, Cursor::Wait}, // nothing changed
        {u"読み込み中", &file, 0.5f, u"読み込み中 a.zel2", 2, Cursor::Wait},
        {u"保存中", nullptr, 0.5f, u"保存中", 3, Cursor::Wait},
        {u"", nullptr, 0.5f, u"", 4, Cursor::Arrow},
        {u"", nullptr, 0.5f, u"", 4, Cursor::Arrow},
    };
    for (const Step& step : steps) {
        s.strip.setMessage(step.text, step.sub, step.progress);
        EXPECT_EQ(s.strip.message(), step.message);
        EXPECT_EQ(s.redraws, step.redraws);
        EXPECT_EQ(s.router.cursor.asked, step.cursor);
        EXPECT_EQ(s.router.cursor.defaultCursor, step.cursor);
    }
    // The cursor is applied once per change.
    EXPECT_EQ(s.devices.shown, (std::vector<int>{Cursor::Wait, Cursor::Arrow}));
}

// The padding is a third of the height, rounded down: 24 and 25 give 8, 30 gives 10. The right
// text starts at width - its width - padding, 1000 - 100 - 8 = 892, and the left text ends one
// padding before, at 884. The progress width is cut to whole pixels, 0.3337 * 999 giving 333, and
// is 0 without a message.
TEST(MessageStrip, TextPlacesAndProgressWidth) {
    struct Case {
        std::u16string message;
        float progress;
        int32_t width, height, rightWidth;
        MessageStrip::Places places;
    };
    for (const Case& c : {Case{u"", 0.5f, 1000, 24, 100, {8, 892, 884, 0}},
                          Case{u"書き出し中", 0.5f, 1000, 24, 100, {8, 892, 884, 500}},
                          Case{u"書き出し中", 0.3337f, 999, 24, 0, {8, 991, 983, 333}},
                          Case{u"書き出し中", 0, 1000, 25, 60, {8, 932, 924, 0}},
                          Case{u"書き出し中", 1, 640, 30, 40, {10, 590, 580, 640}}}) {
        Strip s;
        s.strip.setMessage(c.message, nullptr, c.progress);
        const MessageStrip::Places places = s.strip.places(c.width, c.height, c.rightWidth);
        EXPECT_EQ(places.padding, c.places.padding);
        EXPECT_EQ(places.rightTextX, c.places.rightTextX);
        EXPECT_EQ(places.leftTextRight, c.places.leftTextRight);
        EXPECT_EQ(places.progressWidth, c.places.progressWidth) << c.progress;
    }
}

} // namespace
