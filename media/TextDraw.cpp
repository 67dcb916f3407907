/*
 * Lays out text with inline tags one character at a time, in two passes through the same code. The
 * first has no target: it records each line's advance, ascent, start and end in lines_ and finds
 * the block, margins and atlas size. The second replays those records, so alignment and baseline
 * are known before a glyph is drawn, and it skips characters whose moment has not come. Within a
 * pass, draw() alternates layoutLine() and endLine(), while tags change the shared pen, font and
 * clock. Both passes must read the tags alike, because lines are matched by index.
 */
#include "media/TextDraw.h"

#include "core/Number.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "media/RenderTarget.h"
#include "media/ResourceBuffer.h"
#include "media/TextPainter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

namespace Media {

namespace {

constexpr float kMinSize = 1.0f;
constexpr float kMaxSize = 1000.0f;
// Position tags put the pen at most this far out: a float still holds every whole pixel there, no
// glyph reaches a picture from there, and the layout's sums stay finite.
constexpr float kFarthestPen = 16777216.0f;

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The groups hold only digits, points, signs and stars, so the narrowing is exact.
std::string ascii(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// The longest number at the start, as the standard conversions read it in the C locale; throws when
// there is none or it is out of range, which makes the tag text.
float toFloat(std::u16string_view text) {
    const auto value = System::Number::parseFloat(ascii(text));
    if (!value)
        throw std::invalid_argument("not a number");
    return *value;
}

double toDouble(std::u16string_view text) {
    const auto value = System::Number::parseDouble(ascii(text));
    if (!value)
        throw std::invalid_argument("not a number");
    return *value;
}

bool startsWithSign(std::u16string_view text) {
    return !text.empty() && (text[0] == u'+' || text[0] == u'-');
}

bool isSixHexDigits(std::u16string_view text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char16_t c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

// The tags before which the pending strikethrough is drawn.
bool flushesStrikethrough(TextTag tag) {
    return tag == TextTag::Color || tag == TextTag::Font || tag == TextTag::Size || tag == TextTag::Position;
}

// A side of the picture: a far position tag makes it as large as a picture can be, not wrap.
uint32_t pictureSide(float extent) {
    // The negated test also catches NaN, for which the cast below would be undefined. An extent of
    // 10.2 gives 11.
    if (!(extent > 0.0f))
        return 0;
    if (extent >= static_cast<float>(ResourceBuffer::maxSize))
        return ResourceBuffer::maxSize;
    return static_cast<uint32_t>(std::ceil(extent));
}

TextDrawOptions withDefaultFamily(TextDrawOptions options) {
    if (options.fontName.empty())
        options.fontName = Setting::DefaultFamily;
    return options;
}

} // namespace

TextDraw::TextDraw(const char16_t* text, TextDrawOptions options)
    : text_(text), options_(withDefaultFamily(std::move(options))), presets_(presetColors()) {
    assert(text_);
}

uint32_t TextDraw::pictureWidth() const {
    return pictureSide(marginLeft_ + blockWidth_ + marginRight_);
}

uint32_t TextDraw::pictureHeight() const {
    return pictureSide(marginTop_ + blockHeight_ + marginBottom_);
}

// Each turn lays out one line and then moves the pen to the next. Only a pass made after measuring
// may stop early, since the measuring pass has to see the whole text. Line spacing is added after
// the edge is taken, so it does not count behind the last line: two lines of 30 with spacing 5
// give edges at 30 and 65. A newline at the end of the text still adds an empty line.
void TextDraw::draw(TextTarget* target) {
    if (target && !measured_)
        draw(nullptr);
    target_ = target;
    reset();
    for (;;) {
        const bool more = layoutLine();
        endLine();
        if (options_.vertical) {
            const float edge = penX_ - lineAdvance_;
            blockWidth_ = std::max(blockWidth_, -edge);
            penX_ = edge - options_.lineSpacing;
        } else {
            const float edge = penY_ + lineAdvance_;
            blockHeight_ = std::max(blockHeight_, edge);
            penY_ = edge + options_.lineSpacing;
        }
        // Nothing later can be visible yet.
        if (measured_ && options_.now < nextTime_)
            break;
        flushStrikethrough();
        if (!more) {
            measured_ = true;
            break;
        }
    }
    // An early stop leaves the current line's strikethrough pending. It has to be drawn while
    // target_ is still set.
    flushStrikethrough();
    target_ = nullptr;
}

void TextDraw::drawToBuffer(ResourceBuffer& buffer) {
    // This is the count of the last pass, so a measuring pass has to come before this call, as it
    // must before pictureWidth() and pictureHeight() are asked for.
    if (characterIndex_ == 0)
        return;
    auto target = buffer.getSurface();
    target->beginDraw();
    try {
        // The painter lives inside the try block, so it is destroyed before endDraw() on the
        // normal and on the throwing path.
        TextPainter painter(target->painter());
        draw(&painter);
    } catch (...) {
        target->endDraw();
        throw;
    }
    target->endDraw();
}

// Works from the records of the last pass, which exist only if that pass had a target and
// perCharacter was set. The atlas has to be the buffer that pass drew into, as the cell positions
// refer to it.
void TextDraw::forEachCharacter(ResourceBuffer& atlas, CharacterOutput output) {
    for (const CharacterRecord& record : records) {
        const auto width = static_cast<uint32_t>(record.cellWidth);
        const auto height = static_cast<uint32_t>(record.cellHeight);
        if (record.cellX + record.cellWidth > static_cast<int32_t>(atlas.width) ||
            record.cellY + record.cellHeight > static_cast<int32_t>(atlas.height))
            continue;
        auto picture = std::make_unique<ResourceBuffer>(width, height);
        picture->copyRegion(atlas, static_cast<uint32_t>(record.cellX), static_cast<uint32_t>(record.cellY),
                            width, height);
        output(std::move(picture), record.index, record.moment, marginLeft_ + record.centerX,
               marginTop_ + record.centerY, record.z);
    }
}

// Puts the pen, clock, font and counters back to the start of the text. lines_ is deliberately not
// cleared here: it carries the measured lines into the drawing pass.
void TextDraw::reset() {
    setFont(options_.fontName, options_.size, options_.size * options_.borderRatio, options_.bold,
            options_.italic, false);
    setColor(options_.textColor, options_.decorationColor);
    timePerCharacter_ = options_.speed > 0.0 ? 1.0 / options_.speed : 0.0;
    cursor_ = text_;
    fontName_ = options_.fontName;
    penX_ = penY_ = penZ_ = 0.0f;
    // Block and margins are results of measuring that later passes need, so they are zeroed only
    // before the first measurement is complete.
    if (!measured_) {
        blockWidth_ = blockHeight_ = 0.0f;
        marginLeft_ = marginRight_ = marginTop_ = marginBottom_ = 0.0f;
        firstVisible_ = 0;
    }
    // Columns run from right to left and pen x is a column's right edge. Measuring starts at 0 and
    // goes negative; drawing starts at the block width found. Two columns of 30 with spacing 5
    // start at 0 and -35 when measured, giving a width of 65, and at 65 and 30 when drawn.
    if (options_.vertical)
        penX_ = measured_ ? blockWidth_ : 0.0f;
    nextTime_ = 0.0;
    sinceWait_ = 0;
    characterIndex_ = 0;
    lineIndex_ = 0;
    rowY_ = widestRow_ = atlasHeight_ = 0.0f;
    strikethrough_ = {};
    records.clear();
}

// Sets the face and everything derived from its size. The size is clamped first, so the shadow
// offset follows the size really used.
void TextDraw::setFont(std::u16string_view name, float size, float outline, bool bold, bool italic,
                       bool strikethrough) {
    size = std::clamp(size, kMinSize, kMaxSize);
    outline = std::max(outline, 0.0f);
    face_.setFont(name, size, bold, italic, strikethrough, options_.vertical);
    size_ = size;
    outlineWidth_ = outline;
    shadowOffset_ = options_.shadowStrength > 0.0f ? size * 0.05f : 0.0f;
    // Half of the outline lies outside the glyph's edge, and one pixel is added to that. The
    // shadow falls to the right and down, so only those sides use marginShadow_. Size 40 with
    // outline 4 and a shadow gives an offset of 2, a margin of 3 and a shadow margin of 5.
    margin_ = outline * 0.5f + 1.0f;
    marginShadow_ = margin_ + shadowOffset_;
}

void TextDraw::setColor(const Color& text, const Color& decoration) {
    // The measuring pass has no brushes to set.
    if (!target_)
        return;
    Color edge = decoration;
    if (options_.shadowStrength > 0.0f)
        edge.a *= options_.shadowStrength;
    target_->setColors(text, edge);
}

void TextDraw::beginLine() {
    // A line already recorded is replayed with its final advance and ascent, including growth
    // caused by a larger font late in the line. A new line starts from the current face and grows
    // through ruleG().
    if (lineIndex_ < lines_.size()) {
        const Line& line = lines_[lineIndex_];
        lineAdvance_ = line.advance;
        lineAscent_ = line.ascent;
        lineStart_ = line.start;
        lineEnd_ = line.end;
    } else {
        lineAdvance_ = face_.advance;
        lineAscent_ = face_.ascent;
        lineStart_ = 0.0f;
        lineEnd_ = 0.0f;
    }
    const float block = options_.vertical ? blockHeight_ : blockWidth_;
    // A line being measured has end 0 and is not shifted. When replayed, a line ending at 120 in a
    // block of 200 moves by 40 at alignment 0.5 and by 80 at 1.
    const float shift = lineEnd_ > 0.0f ? (block - lineEnd_) * options_.lineAlignment : 0.0f;
    (options_.vertical ? penY_ : penX_) = lineStart_ + shift;
    inLine_ = 0;
    rowX_ = 0.0f;
    tallestCell_ = 0.0f;
}

void TextDraw::endLine() {
    // Only a line not seen before is recorded; a replay leaves the measured values as they are.
    if (lineIndex_ >= lines_.size()) {
        lineEnd_ = options_.vertical ? penY_ : penX_;
        lines_.push_back({lineAdvance_, lineAscent_, lineStart_, lineEnd_});
    }
    ++lineIndex_;
    widestRow_ = std::max(widestRow_, rowX_);
    // The next row of atlas cells starts below the tallest cell of this one.
    rowY_ += tallestCell_;
    atlasHeight_ = std::max(atlasHeight_, rowY_);
}

// Lays out characters up to a newline, giving true, or up to the terminating zero, giving false.
// The zero is not stepped over.
bool TextDraw::layoutLine() {
    beginLine();
    for (;;) {
        const char16_t unit = *cursor_;
        if (unit == 0)
            return false;
        ++cursor_;
        if (unit == u'\n')
            return true;
        // A '<' that does not begin a usable tag falls through and is laid out as a character, and
        // the text after it follows as ordinary text. Other control characters below 0x20 are
        // dropped.
        if (unit == u'<' && parseTag())
            continue;
        if (unit != u'<' && unit < 0x20)
            continue;
        char32_t codePoint = unit;
        // Looking at the next unit is within bounds even at the end, where it is the terminating
        // zero and fails the test. D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. An
        // unpaired surrogate is laid out as it is.
        if (isHighSurrogate(unit) && isLowSurrogate(*cursor_)) {
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (*cursor_ - 0xDC00);
            ++cursor_;
        }
        layoutCharacter(codePoint);
    }
}

void TextDraw::layoutCharacter(char32_t codePoint) {
    // Spacing goes before each character except the line's first, so none trails at the end. It
    // has to be added before setGlyph(), which measures margins from the pen.
    if (inLine_ > 0)
        (options_.vertical ? penY_ : penX_) += options_.characterSpacing;
    setGlyph(codePoint);
    // nextTime_ is this character's own moment, as it is advanced only below. At 10 characters per
    // second and now = 0.25, the characters at 0, 0.1 and 0.2 are drawn. A character left out
    // still moves the pen and takes an atlas cell, so the layout does not change as time passes.
    if (target_ && characterIndex_ >= firstVisible_ && nextTime_ <= options_.now) {
        if (perCharacter)
            drawCharacterCell();
        else
            drawGlyph(penX_ + marginLeft_, penY_ + marginTop_);
    }
    if (options_.vertical) {
        penY_ += glyph_.advanceY;
        blockHeight_ = std::max(blockHeight_, penY_);
        blockWidth_ = std::max(blockWidth_, lineAdvance_ - penX_);
    } else {
        penX_ += glyph_.advanceX;
        blockWidth_ = std::max(blockWidth_, penX_);
        blockHeight_ = std::max(blockHeight_, penY_ + lineAdvance_);
    }
    ++inLine_;
    ++characterIndex_;
    ++sinceWait_;
    nextTime_ += timePerCharacter_;
}

// Looks up the glyph and scales its metrics from design units to pixels. The vertical variant has
// to be chosen before the metrics are read, as they belong to the glyph index.
void TextDraw::setGlyph(char32_t codePoint) {
    Platform::Text::Face& face = *face_.face;
    glyph_.index = face.glyphIndex(codePoint);
    if (options_.vertical)
        glyph_.index = face.verticalVariant(glyph_.index);
    const Platform::Text::GlyphMetrics& m = glyph_.design = face.glyphMetrics(glyph_.index);
    const float scale = face_.scale;
    glyph_.advanceX = static_cast<float>(m.advanceWidth) * scale;
    glyph_.advanceY = static_cast<float>(m.advanceHeight) * scale;
    glyph_.left = static_cast<float>(m.leftSideBearing) * scale;
    glyph_.right = static_cast<float>(m.rightSideBearing) * scale;
    glyph_.top = static_cast<float>(m.topSideBearing) * scale;
    glyph_.bottom = static_cast<float>(m.bottomSideBearing) * scale;
    if (options_.vertical) {
        setGlyphVertical();
        return;
    }
    setGlyphHorizontal();
}

void TextDraw::setGlyphHorizontal() {
    // A negative bearing means ink beyond the advance box: a left bearing of -3 gives an overhang
    // of 3, a positive one gives 0.
    glyph_.overLeft = std::max(0.0f, -glyph_.left);
    glyph_.overRight = std::max(0.0f, -glyph_.right);
    glyph_.overTop = std::max(0.0f, -glyph_.top);
    glyph_.overBottom = std::max(0.0f, -glyph_.bottom);
    glyph_.originX = 0.0f;
    // The origin uses the line's ascent, not the face's, so characters of different sizes share
    // one baseline.
    glyph_.originY = lineAscent_;
    if (!measured_) {
        // Ink left of the line's first pen position moves the line right.
        if (glyph_.left + penX_ < 0.0f) {
            // With the pen at 0 and a left bearing of -3, the pen and lineStart_ both become 3.
            // The shift is recorded with the line, so the drawing pass starts there and must not
            // apply it again.
            penX_ -= glyph_.left;
            lineStart_ -= glyph_.left;
        }
        marginLeft_ = std::max(marginLeft_, margin_ - glyph_.left - penX_);
        marginRight_ = std::max(marginRight_, marginShadow_ - glyph_.right);
        marginTop_ = std::max(marginTop_, margin_ - glyph_.top - penY_);
        marginBottom_ = std::max(marginBottom_, marginShadow_ - glyph_.bottom);
    }
    placeCell(glyph_.advanceX, face_.advance);
}

void TextDraw::setGlyphVertical() {
    // Overhangs are left at zero in vertical text; the cell gets its size from the face's advance,
    // the glyph's height and the margins.
    glyph_.overLeft = glyph_.overRight = glyph_.overTop = glyph_.overBottom = 0.0f;
    // Centred on the column's middle line; pen x is the column's right edge.
    glyph_.originX = -glyph_.advanceX * 0.5f - lineAscent_;
    glyph_.originY = static_cast<float>(glyph_.design.verticalOriginY) * face_.scale;
    if (!measured_) {
        if (glyph_.top + penY_ < 0.0f) {
            penY_ -= glyph_.top;
            lineStart_ -= glyph_.top;
        }
        marginTop_ = std::max(marginTop_, margin_ - glyph_.top - penY_);
        marginBottom_ = std::max(marginBottom_, marginShadow_ - glyph_.bottom);
        // Pen x is 0 or less while measuring unless a position tag moved it, so columns further
        // left ask for less margin on the right.
        marginRight_ = std::max(marginRight_, marginShadow_ + penX_ - glyph_.right);
        marginLeft_ = std::max(marginLeft_, margin_ - glyph_.left);
    }
    placeCell(face_.advance, glyph_.advanceY);
}

// Reserves the character's cell in the atlas, to the right of the previous one in the row. It runs
// in both passes, so the atlas size is known after measuring. Rounding up keeps the cells on whole
// pixels, and the later casts to integers lose nothing.
void TextDraw::placeCell(float widthBase, float heightBase) {
    const float m = margin_ + marginShadow_;
    cellX_ = std::ceil(rowX_);
    cellY_ = std::ceil(rowY_);
    cellWidth_ = std::ceil(glyph_.overRight + glyph_.overLeft + m + widthBase);
    cellHeight_ = std::ceil(glyph_.overBottom + glyph_.overTop + m + heightBase);
    rowX_ += cellWidth_;
    tallestCell_ = std::max(tallestCell_, cellHeight_);
}

// r and s are the distances from the cell's corner to the position handed to drawGlyph(). In
// horizontal text drawGlyph() adds the line's ascent, so d swaps it for the face's: with ascents
// of 16 and 24, d is -8 and a small character is not pushed down out of its cell.
void TextDraw::drawCharacterCell() {
    float r = margin_ + glyph_.overLeft;
    float s = marginShadow_ + glyph_.overTop;
    const float d = face_.ascent - lineAscent_;
    if (options_.vertical)
        r += d + lineAdvance_;
    else
        s += d;
    // The centre is the cell's centre moved back to block coordinates: a cell 40 wide with r = 5
    // and the pen at 100 has its centre at 115.
    records.push_back({characterIndex_, static_cast<float>(nextTime_), static_cast<int32_t>(cellX_),
                       static_cast<int32_t>(cellY_), static_cast<int32_t>(cellWidth_),
                       static_cast<int32_t>(cellHeight_), cellWidth_ * 0.5f + penX_ - r,
                       cellHeight_ * 0.5f + penY_ - s, penZ_});
    drawGlyph(r + cellX_, s + cellY_);
}

void TextDraw::drawGlyph(float x, float y) {
    assert(target_);
    const float px = x + glyph_.originX;
    const float py = y + glyph_.originY;
    const TextGlyph glyph{*face_.face,   glyph_.index,  characterIndex_,    size_, px, py,
                          outlineWidth_, shadowOffset_, options_.roundJoins};
    if (target_->drawGlyph(glyph))
        return; // colour glyphs have no decorations
    const float thickness = face_.strikethroughThickness;
    if (thickness <= 0.0f || perCharacter)
        return;
    Strikethrough segment;
    if (options_.vertical) {
        segment = {x - lineAdvance_ * 0.5f, thickness, y, y + glyph_.advanceY, true};
    } else {
        segment = {py - face_.strikethroughPosition, thickness, px, px + glyph_.advanceX, true};
    }
    // Neighbours on the same line extend one segment instead of drawing their own: 10 to 22 and 24
    // to 35 become 10 to 35, closing the character spacing. The exact comparison works because
    // equal pens and fonts give equal results.
    if (strikethrough_.pending && strikethrough_.position == segment.position &&
        strikethrough_.thickness == segment.thickness) {
        strikethrough_.start = std::min(strikethrough_.start, segment.start);
        strikethrough_.end = std::max(strikethrough_.end, segment.end);
        return;
    }
    flushStrikethrough();
    strikethrough_ = segment;
}

// Draws the pending segment with the outline, shadow and brushes in force now, which is why it has
// to run before a tag changes them. Shadow, edge and fill are drawn in that order so that the fill
// ends up on top.
void TextDraw::flushStrikethrough() {
    if (!strikethrough_.pending || !target_)
        return;
    strikethrough_.pending = false;
    const Strikethrough& s = strikethrough_;
    const float b = outlineWidth_;
    const float t = s.thickness;
    TextLine line;
    if (options_.vertical) {
        line = {s.position, s.start + b * 0.5f, s.position, s.end - b * 0.5f};
    } else {
        // In horizontal text the position is the stroke's upper edge, so half the thickness leads
        // to its middle; in vertical text it is already the middle. A segment from 10 to 50 with
        // outline 4 is drawn from 12 to 48.
        line = {s.start + b * 0.5f, s.position + t * 0.5f, s.end - b * 0.5f, s.position + t * 0.5f};
    }
    line.roundJoins = options_.roundJoins;
    if (shadowOffset_ > 0.0f) {
        TextLine shadow = line;
        shadow.x1 += shadowOffset_;
        shadow.x2 += shadowOffset_;
        shadow.y1 += shadowOffset_;
        shadow.y2 += shadowOffset_;
        shadow.width = b + t;
        shadow.decoration = true;
        target_->drawLine(shadow);
    }
    if (b > 0.0f) {
        TextLine edge = line;
        edge.width = b + t;
        edge.decoration = true;
        target_->drawLine(edge);
    }
    line.width = t;
    line.decoration = false;
    target_->drawLine(line);
}

// Lets the line grow to a taller face but never shrink. Advance and ascent are taken together,
// from the same face.
void TextDraw::ruleG() {
    if (face_.advance <= lineAdvance_)
        return;
    lineAdvance_ = face_.advance;
    lineAscent_ = face_.ascent;
}

// Called with cursor_ just behind the '<'. The cursor moves only after the tag has been applied,
// so on false the caller can lay the same characters out as text.
bool TextDraw::parseTag() {
    const auto tag = tagOf(*cursor_);
    if (!tag)
        return false;
    // This comes before the tag takes effect, and also when the match then fails, which merely
    // splits the line in two. For a position tag it keeps a sideways jump from being bridged by
    // one long line.
    if (flushesStrikethrough(*tag))
        flushStrikethrough();
    const auto match = matchTextTag(cursor_);
    if (!match)
        return false;
    try {
        // The handlers convert their numbers before they change the pen, clock or font, so a
        // number that cannot be read leaves those as they were.
        applyTag(*match);
    } catch (const std::exception&) {
        return false;
    }
    cursor_ += match->length;
    // The newline right behind a clear tag is swallowed, or the new page would begin with an empty
    // line.
    if (match->tag == TextTag::Clear && *cursor_ == u'\n')
        ++cursor_;
    return true;
}

void TextDraw::applyTag(const TextTagMatch& match) {
    switch (match.tag) {
    case TextTag::Color:
        return colorTag(match);
    case TextTag::Font:
        return fontTag(match);
    case TextTag::Size:
        return sizeTag(match);
    case TextTag::Position:
        return positionTag(match);
    case TextTag::Speed:
        return speedTag(match);
    case TextTag::Wait:
        return waitTag(match);
    case TextTag::Clear:
        return clearTag(match);
    }
}

// Leaves the colour untouched when the text is neither six hex digits nor a preset's exact name,
// so the caller's default stands. Hex digits are tried first and win over a preset of that name.
void TextDraw::readColor(std::u16string_view text, Color& color) const {
    if (isSixHexDigits(text)) {
        color = Color::parseRGBA(System::toUtf8String(text));
        return;
    }
    for (const PresetColor& preset : *presets_) {
        if (preset.name == text) {
            color = preset.color;
            return;
        }
    }
}

void TextDraw::colorTag(const TextTagMatch& match) {
    // Starts from the options, not from the current colours: a tag that names only one colour sets
    // the other back to its default.
    Color text = options_.textColor;
    Color decoration = options_.decorationColor;
    if (match.groups[0])
        readColor(*match.groups[0], text);
    if (match.groups[1])
        readColor(*match.groups[1], decoration);
    setColor(text, decoration);
}

void TextDraw::fontTag(const TextTagMatch& match) {
    std::u16string name(match.groups[0].value_or(u""));
    if (name.empty())
        name = options_.fontName;
    // Keeps the current size and outline but returns bold and italic to the options and ends a
    // strikethrough.
    setFont(name, size_, outlineWidth_, options_.bold, options_.italic, false);
    fontName_ = std::move(name);
    ruleG();
}

void TextDraw::sizeTag(const TextTagMatch& match) {
    float size = options_.size;
    if (const auto& group = match.groups[0]) {
        // With a current size of 40, "*1.5" gives 60, "+10" gives 50, "-10" gives 30 and "25"
        // gives 25. Without a number the size of the options returns.
        if ((*group)[0] == u'*')
            size = size_ * toFloat(group->substr(1));
        else if (startsWithSign(*group))
            size = size_ + toFloat(*group);
        else
            size = toFloat(*group);
    }
    size = std::clamp(size, kMinSize, kMaxSize);
    const std::u16string_view font =
        match.groups[1] && !match.groups[1]->empty() ? *match.groups[1] : fontName_;
    bool bold = options_.bold, italic = options_.italic, strikethrough = false;
    // A style group replaces the options' styles completely: if it lacks B, the text is not bold
    // even when the options ask for it.
    if (const auto& styles = match.groups[2]) {
        bold = styles->find(u'B') != std::u16string_view::npos;
        italic = styles->find(u'I') != std::u16string_view::npos;
        strikethrough = styles->find(u'S') != std::u16string_view::npos;
    }
    const float outline =
        match.groups[3] ? std::min(toFloat(*match.groups[3]), size) : options_.size * options_.borderRatio;
    setFont(font, size, outline, bold, italic, strikethrough);
    ruleG();
}

void TextDraw::positionTag(const TextTagMatch& match) {
    if (!match.groups[0] || !match.groups[1])
        throw std::invalid_argument("position without x and y");
    auto moved = [](float pen, std::u16string_view value) {
        // A signed value moves the pen from where it is and an unsigned one places it: at 100,
        // "+20" leads to 120 and "20" to 20.
        const float at = startsWithSign(value) ? pen + toFloat(value) : toFloat(value);
        return std::clamp(at, -kFarthestPen, kFarthestPen);
    };
    const float x = moved(penX_, *match.groups[0]);
    const float y = moved(penY_, *match.groups[1]);
    const float z = match.groups[2] ? moved(penZ_, *match.groups[2]) : penZ_;
    // The pen is assigned only after all the values have been read, so an unreadable z does not
    // leave x and y moved.
    penX_ = x;
    penY_ = y;
    penZ_ = z;
}

void TextDraw::speedTag(const TextTagMatch& match) {
    const double speed = match.groups[0] ? toDouble(*match.groups[0]) : options_.speed;
    // A speed of 0 or less adds no time per character, so what follows appears together until a
    // wait. Without a value the speed of the options returns.
    timePerCharacter_ = speed > 0.0 ? 1.0 / speed : 0.0;
}

// Needs groups[0] to be present and not empty. A plain value is in seconds; a starred one is
// multiplied by the characters since the last starred wait or clear, so "*0.1" after 5 characters
// adds 0.5 seconds.
void TextDraw::waitTag(const TextTagMatch& match) {
    const std::u16string_view value = *match.groups[0];
    if (value[0] != u'*') {
        nextTime_ += toDouble(value);
        return;
    }
    nextTime_ += toDouble(value.substr(1)) * sinceWait_;
    sinceWait_ = 0;
}

void TextDraw::clearTag(const TextTagMatch& match) {
    if (match.groups[0])
        waitTag(match);
    sinceWait_ = 0;
    if (nextTime_ <= options_.now)
        firstVisible_ = characterIndex_;
    // The page's last line is closed like any other, so it gets its own entry in lines_ and the
    // indices stay in step between the passes. beginLine() may open the next line only after that.
    endLine();
    if (options_.vertical)
        penX_ = measured_ ? blockWidth_ : 0.0f;
    else
        penY_ = 0.0f;
    beginLine();
    // Atlas rows start again at the top for the new page; atlasHeight_ keeps the greatest height
    // reached, as endLine() has already taken it in.
    rowY_ = 0.0f;
}

} // namespace Media
