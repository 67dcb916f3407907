#include "platform/canvas/Text.h"

#include "platform/canvas/Native.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace Canvas {

namespace {

// Measuring and drawing both lay out against this device, whatever the screen says.
const QPaintDevice& layoutDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780); // 96 DPI
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

QFont qtFont(const TextFont& font) {
    QFont qfont(QString::fromStdU16String(font.family));
    qfont.setPointSizeF(std::max(font.size, 0.01f) * 72.0f / 96.0f);
    qfont.setWeight(QFont::Weight(std::clamp(font.weight, 1, 1000)));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

QString lines(std::u16string_view text) {
    QString result = QString::fromUtf16(text.data(), qsizetype(text.size()));
    result.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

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

} // namespace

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
    QTextLayout trimmed(withoutTrailingSpaces(content), qfont, &layoutDevice());
    layOut(trimmed, false);
    metrics.width = widestLine(trimmed);
    return metrics;
}

std::u16string elideText(const TextFont& font, std::u16string_view text, float maxWidth) {
    const QFontMetricsF metrics(qtFont(font), &layoutDevice());
    const QString elided = metrics.elidedText(QString::fromUtf16(text.data(), qsizetype(text.size())),
                                              Qt::ElideRight, std::max(maxWidth, 0.0f));
    return elided.toStdU16String();
}

void drawText(Painter& painter, const TextFont& font, std::u16string_view text, Point topLeft,
              const Brush& brush) {
    QTextLayout layout(lines(text), qtFont(font), &layoutDevice());
    layOut(layout, false);
    QPainter& qpainter = painter.native().painter;
    qpainter.save();
    qpainter.setPen(QPen(qtBrush(brush), 1));
    layout.draw(&qpainter, QPointF(topLeft.x, topLeft.y));
    qpainter.restore();
}

} // namespace Canvas
