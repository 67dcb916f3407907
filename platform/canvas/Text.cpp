/*
 * Measures, elides, hit-tests and draws texts with Qt's text layout, against one fixed device so
 * that the results agree with each other. Apart from eliding, the work takes one path: qtFont and
 * lines turn the arguments into Qt's terms, layOut places the lines, and the caller reads widths,
 * cursor positions or glyph runs from the result. The free functions lay the text out anew on each
 * call and keep nothing. ShapedText keeps the glyph runs instead, so that repeated drawing skips
 * the layout.
 */
#include "platform/canvas/Text.h"

#include "platform/canvas/Native.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>

namespace Canvas {

namespace {

// Measuring and drawing both lay out against this device, whatever the screen says.
const QPaintDevice& layoutDevice() {
    // Built once and kept for the life of the program, so layouts may hold its address.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780); // 96 DPI
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

// Converts pixels to points at 96 DPI: size 16 gives 16 × 72 / 96 = 12 points, which the layout
// device turns back into 16 pixels. Qt refuses a point size of zero or less, hence the small
// floor, and takes weights from 1 to 1000.
QFont qtFont(const TextFont& font) {
    QFont qfont(QString::fromStdU16String(font.family));
    qfont.setPointSizeF(std::max(font.size, 0.01f) * 72.0f / 96.0f);
    qfont.setWeight(QFont::Weight(std::clamp(font.weight, 1, 1000)));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

QString lines(std::u16string_view text) {
    QString result = QString::fromUtf16(text.data(), qsizetype(text.size()));
    // The pair has to go first, or replacing the "\n" alone would leave a "\r" at the line's end.
    // Each pair shrinks to one unit, so later positions shift: in "a\r\nb" the b moves from 3 to
    // 2.
    result.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

// Room given to a line, not its extent: with wrapping off, the text's own width comes from
// naturalTextWidth.
constexpr qreal maxLineWidth = 65536;

// Lays out every line of the text at x 0, one below the other; returns the total height.
float layOut(QTextLayout& layout, bool includeTrailingSpaces) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    if (includeTrailingSpaces)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    float y = 0.0f;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        // Setting the width is what fills the line with text, so its height can be read only after
        // this.
        line.setLineWidth(maxLineWidth);
        line.setPosition(QPointF(0, y));
        y += float(line.height());
    }
    layout.endLayout();
    return y;
}

float widestLine(const QTextLayout& layout) {
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return float(width);
}

// Each line without the white space at its end.
QString withoutTrailingSpaces(const QString& text) {
    QStringList parts = text.split(QChar::LineSeparator);
    for (QString& part : parts) {
        qsizetype end = part.size();
        while (end > 0 && part.at(end - 1).isSpace())
            --end;
        part.truncate(end);
    }
    return parts.join(QChar::LineSeparator);
}

// A text laid out for hit tests; an empty text has no lines, so its one line is measured on a space.
class HitLayout {
public:
    HitLayout(const TextFont& font, std::u16string_view text)
        : layout_(lines(text), qtFont(font), &layoutDevice()) {
        layOut(layout_, true);
        if (layout_.lineCount() == 0) {
            QTextLayout space(QStringLiteral(" "), qtFont(font), &layoutDevice());
            emptyHeight_ = layOut(space, true);
        }
    }

    bool empty() const { return layout_.lineCount() == 0; }
    float emptyHeight() const { return emptyHeight_; }
    int lineCount() const { return layout_.lineCount(); }
    QTextLine line(int index) const { return layout_.lineAt(index); }

    // The line at a height; above the text the first, below it the last.
    QTextLine lineAtY(float y) const {
        for (int i = 0; i < layout_.lineCount(); ++i) {
            const QTextLine line = layout_.lineAt(i);
            if (y < float(line.y() + line.height()))
                return line;
        }
        return layout_.lineAt(layout_.lineCount() - 1);
    }

    // A position past the end of the text belongs to no line and gets the last one.
    QTextLine lineOf(int position) const {
        const QTextLine line = layout_.lineForTextPosition(position);
        return line.isValid() ? line : layout_.lineAt(layout_.lineCount() - 1);
    }

    // Where the line's characters end, before its line break.
    int lineEnd(const QTextLine& line) const {
        const int end = line.textStart() + line.textLength();
        const QString& text = layout_.text();
        // Qt counts the separator in the line's length: in two lines "ab" and "cd" the first
        // starts at 0 with length 3 and ends at 2, the second runs from 3 to 5. The first test
        // keeps an empty line from looking at the unit before its start.
        return end > line.textStart() && text.at(end - 1) == QChar::LineSeparator ? end - 1 : end;
    }

    // The units of the character at the position; 0 at a line's end.
    int characterLength(const QTextLine& line, int position) const {
        if (position >= lineEnd(line))
            return 0;
        // Going to the next cursor position keeps units together that a cursor may not split, such
        // as a surrogate pair, which gives 2.
        return layout_.nextCursorPosition(position) - position;
    }

    static TextBox box(const QTextLine& line, qreal left, qreal right) {
        return {float(left), float(line.y()), float(right - left), float(line.height())};
    }

private:
    QTextLayout layout_;
    float emptyHeight_ = 0.0f;
};

} // namespace

// With characters 8 wide, x 13 falls on position 1, whose box runs from 8 to 16; 13 is past the
// middle at 12, so the hit is trailing. At a line's end the length is 0, so the box has no width
// and the hit is never trailing.
TextHit hitTestPoint(const TextFont& font, std::u16string_view text, float x, float y) {
    const HitLayout layout(font, text);
    if (layout.empty())
        return {0, 0, false, {0.0f, 0.0f, 0.0f, layout.emptyHeight()}};
    const QTextLine line = layout.lineAtY(y);
    const int end = layout.lineEnd(line);
    // The limit keeps the position in front of the line break, so that it stays on this line.
    const int position = std::min(line.xToCursor(x, QTextLine::CursorOnCharacter), end);
    const int length = layout.characterLength(line, position);
    const qreal left = line.cursorToX(position);
    const qreal right = line.cursorToX(position + length);
    return {position, length, length > 0 && x >= float(left + right) / 2, HitLayout::box(line, left, right)};
}

TextBox hitTestPosition(const TextFont& font, std::u16string_view text, int32_t position) {
    const HitLayout layout(font, text);
    if (layout.empty())
        return {0.0f, 0.0f, 0.0f, layout.emptyHeight()};
    const QTextLine line = layout.lineOf(position);
    // Brings an out-of-range position to the nearest end of its line; one past the text gives a
    // box without width after the last character.
    const int at = std::clamp(position, line.textStart(), layout.lineEnd(line));
    const qreal left = line.cursorToX(at);
    return HitLayout::box(line, left, line.cursorToX(at + layout.characterLength(line, at)));
}

std::vector<TextBox> hitTestRange(const TextFont& font, std::u16string_view text, int32_t start,
                                  int32_t end) {
    const HitLayout layout(font, text);
    std::vector<TextBox> boxes;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.line(i);
        const int lineStart = line.textStart(), lineEnd = layout.lineEnd(line);
        // A range that covers only a line's break still gets a box without width. For lines "ab"
        // and "cd", [2, 3) gives such a box at the end of the first line and none on the second,
        // which starts at 3.
        if (end <= lineStart || start > lineEnd)
            continue;
        const int from = std::max(start, lineStart), to = std::min(end, lineEnd);
        boxes.push_back(HitLayout::box(line, line.cursorToX(from), line.cursorToX(to)));
    }
    return boxes;
}

TextMetrics measureText(const TextFont& font, std::u16string_view text) {
    const QFont qfont = qtFont(font);
    const QString content = lines(text);
    TextMetrics metrics;
    // Qt makes no line for an empty text; it is still one line high, as high as a space's.
    if (content.isEmpty()) {
        QTextLayout space(QStringLiteral(" "), qfont, &layoutDevice());
        metrics.height = layOut(space, true);
        return metrics;
    }
    QTextLayout layout(content, qfont, &layoutDevice());
    metrics.height = layOut(layout, true);
    metrics.widthIncludingTrailingWhitespace = widestLine(layout);
    // The width comes from a second layout of the trimmed text; the height stays that of the full
    // text.
    QTextLayout trimmed(withoutTrailingSpaces(content), qfont, &layoutDevice());
    layOut(trimmed, false);
    metrics.width = widestLine(trimmed);
    return metrics;
}

// The text goes to Qt as one line, without the treatment of line breaks in lines(). A negative
// width counts as 0.
std::u16string elideText(const TextFont& font, std::u16string_view text, float maxWidth) {
    const QFontMetricsF metrics(qtFont(font), &layoutDevice());
    const QString elided = metrics.elidedText(QString::fromUtf16(text.data(), qsizetype(text.size())),
                                              Qt::ElideRight, std::max(maxWidth, 0.0f));
    return elided.toStdU16String();
}

void drawText(Painter& painter, const TextFont& font, std::u16string_view text, Point topLeft,
              const Brush& brush) {
    ShapedText(font, text).draw(painter, topLeft, brush);
}

struct ShapedText::Native {
    QList<QGlyphRun> runs;
};

ShapedText::ShapedText(const TextFont& font, std::u16string_view text) {
    QTextLayout layout(lines(text), qtFont(font), &layoutDevice());
    layOut(layout, false);
    // Filled while still mutable, then kept as const: copies of a ShapedText share the same runs.
    // The runs stay usable after the layout is gone.
    auto native = std::make_shared<Native>();
    native->runs = layout.glyphRuns();
    native_ = std::move(native);
}

namespace {

// The run's glyphs that start left of `right`; the whole run when they all do.
QGlyphRun visiblePart(const QGlyphRun& run, qreal right) {
    const QList<QPointF> positions = run.positions();
    if (std::all_of(positions.begin(), positions.end(), [&](const QPointF& at) { return at.x() < right; }))
        return run;
    const QList<quint32> indexes = run.glyphIndexes();
    QList<quint32> keptIndexes;
    QList<QPointF> keptPositions;
    for (qsizetype i = 0; i < positions.size() && i < indexes.size(); ++i) {
        if (positions[i].x() >= right)
            continue;
        keptIndexes.push_back(indexes[i]);
        keptPositions.push_back(positions[i]);
    }
    QGlyphRun part = run;
    part.setGlyphIndexes(keptIndexes);
    part.setPositions(keptPositions);
    return part;
}

} // namespace

void ShapedText::draw(Painter& painter, Point topLeft, const Brush& brush) const {
    Painter::Native& native = painter.native();
    // Turns the clip's last column into an exclusive edge and moves it into the text's
    // coordinates: last column 99 and a text at x 40 give 60. A glyph that starts before the edge
    // and reaches over it is kept.
    const qreal right = qreal(native.clip().right() + 1) - topLeft.x;
    QPainter& qpainter = native.painter;
    // Only text draws with the pen: the other operations fill with their own brush.
    qpainter.setPen(QPen(qtBrush(brush), 1));
    for (const QGlyphRun& run : native_->runs) {
        const QGlyphRun part = visiblePart(run, right);
        if (!part.isEmpty())
            qpainter.drawGlyphRun(QPointF(topLeft.x, topLeft.y), part);
    }
}

} // namespace Canvas
