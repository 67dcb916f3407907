#pragma once

#include "media/Color.h"
#include "media/FontFace.h"
#include "media/PresetColors.h"
#include "media/TextTags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media {

class ResourceBuffer;

// One glyph for a text target to draw: its baseline origin, size and decorations.
struct TextGlyph {
    Platform::Text::Face& face;
    uint16_t glyph = 0;
    int32_t character = 0; // index among the drawable characters
    float size = 0.0f;     // em size in pixels
    float x = 0.0f;        // baseline origin
    float y = 0.0f;
    float outlineWidth = 0.0f;
    float shadowOffset = 0.0f; // 0: no shadow
    bool roundJoins = false;
};

// A straight line of a strikethrough.
struct TextLine {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    float width = 0.0f;
    bool decoration = false; // the decoration brush, else the fill brush
    bool roundJoins = false;
};

// What a drawing pass of TextDraw draws on: glyphs, lines and the two brushes they use.
class TextTarget {
public:
    virtual ~TextTarget() = default;
    // The brushes of what follows: the fill, and the outline, shadow and strikethrough-edge colour (its
    // alpha already scaled by the shadow strength).
    virtual void setColors(const Color& fill, const Color& decoration) = 0;
    // Draws the glyph's colour form when it has one and returns true; else its outline with the
    // decorations: with a shadow, the decoration-filled outline moved by the offset, then the glyph
    // filled and stroked with the fill; without, filled with the fill and stroked with the decoration.
    virtual bool drawGlyph(const TextGlyph& glyph) = 0;
    virtual void drawLine(const TextLine& line) = 0;
};

// What the text object asks of a text, besides the text and the time.
struct TextDrawOptions {
    std::u16string fontName; // empty: the setting DefaultFamily
    float size = 0.0f;
    float borderRatio = 0.0f;
    float shadowStrength = 0.0f; // above 0 turns the shadow on and scales its alpha
    bool roundJoins = false;
    bool bold = false;
    bool italic = false;
    bool vertical = false;
    float lineAlignment = 0.0f; // 0 start, 0.5 centre, 1 end
    float characterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    double now = 0.0;   // seconds
    double speed = 0.0; // characters per second; 0 shows everything at once
    Color textColor;
    Color decorationColor;
};

// Lays out a text with inline tags glyph by glyph and draws it: a measuring pass without a target,
// then a drawing pass, or an atlas of single characters. Used by one thread at a time.
class TextDraw {
public:
    // One drawn character of per-character output.
    struct CharacterRecord {
        int32_t index = 0;
        float moment = 0.0f;
        int32_t cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0; // in the atlas
        float centerX = 0.0f, centerY = 0.0f;                        // in the block, before the margins
        float z = 0.0f;
    };

    // The text must outlive the object.
    TextDraw(const char16_t* text, TextDrawOptions options);

    // One pass over the text: without a target it measures, with one it draws (measuring first when
    // no pass was made yet).
    void draw(TextTarget* target);
    // Draws the text into a texture of the picture's size (or, with per-character output, of the atlas
    // size) under the 2D lock; nothing when the text has no drawable character.
    void drawToBuffer(ResourceBuffer& buffer);
    // Per-character output: each drawn character's cell copied out of the atlas and handed on with its
    // index, moment, centre in the picture (margins included) and depth; cells outside the atlas are
    // left out.
    using CharacterOutput = std::function<void(std::unique_ptr<ResourceBuffer> picture, int32_t index,
                                               float moment, float x, float y, float z)>;
    void forEachCharacter(ResourceBuffer& atlas, CharacterOutput output);

    bool measured() const { return measured_; }
    float blockWidth() const { return blockWidth_; }
    float blockHeight() const { return blockHeight_; }
    float marginLeft() const { return marginLeft_; }
    float marginRight() const { return marginRight_; }
    float marginTop() const { return marginTop_; }
    float marginBottom() const { return marginBottom_; }
    // The picture that holds the text with its decorations.
    uint32_t pictureWidth() const;
    uint32_t pictureHeight() const;
    int32_t characterCount() const { return characterIndex_; }
    // After measuring: when the last character appears, with every wait.
    double totalTime() const { return nextTime_; }
    float atlasWidth() const { return widestRow_; }
    float atlasHeight() const { return atlasHeight_; }

    // Per-character output: records and atlas cells instead of drawing in place.
    bool perCharacter = false;
    std::vector<CharacterRecord> records;

private:
    struct Line {
        float advance = 0.0f;
        float ascent = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    };
    struct Glyph {
        float advanceX = 0.0f, advanceY = 0.0f;
        float originX = 0.0f, originY = 0.0f;
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f; // side bearings
        float overLeft = 0.0f, overRight = 0.0f, overTop = 0.0f, overBottom = 0.0f;
        uint16_t index = 0;
        Platform::Text::GlyphMetrics design;
    };
    struct Strikethrough {
        float position = 0.0f;
        float thickness = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
        bool pending = false;
    };

    void reset();
    void setFont(std::u16string_view name, float size, float outline, bool bold, bool italic,
                 bool strikethrough);
    void setColor(const Color& text, const Color& decoration);
    void beginLine();
    void endLine();
    bool layoutLine();
    void layoutCharacter(char32_t codePoint);
    void setGlyph(char32_t codePoint);
    void setGlyphHorizontal();
    void setGlyphVertical();
    void placeCell(float cellWidthBase, float cellHeightBase);
    void drawGlyph(float x, float y);
    void drawCharacterCell();
    void flushStrikethrough();
    void ruleG();

    bool parseTag();
    void applyTag(const TextTagMatch& match);
    void colorTag(const TextTagMatch& match);
    void fontTag(const TextTagMatch& match);
    void sizeTag(const TextTagMatch& match);
    void positionTag(const TextTagMatch& match);
    void speedTag(const TextTagMatch& match);
    void waitTag(const TextTagMatch& match);
    void clearTag(const TextTagMatch& match);
    void readColor(std::u16string_view text, Color& color) const;

    // Current line.
    float lineAdvance_ = 0.0f, lineAscent_ = 0.0f, lineStart_ = 0.0f, lineEnd_ = 0.0f;
    std::vector<Line> lines_;
    const char16_t* cursor_ = nullptr;
    float penX_ = 0.0f, penY_ = 0.0f, penZ_ = 0.0f;
    Resource::FontFace face_;
    float size_ = 0.0f, outlineWidth_ = 0.0f, shadowOffset_ = 0.0f, margin_ = 0.0f, marginShadow_ = 0.0f;
    double timePerCharacter_ = 0.0, nextTime_ = 0.0;
    uint32_t sinceWait_ = 0;
    int32_t characterIndex_ = 0;
    uint32_t lineIndex_ = 0, inLine_ = 0;
    std::u16string fontName_;
    float blockWidth_ = 0.0f, blockHeight_ = 0.0f;
    float marginLeft_ = 0.0f, marginRight_ = 0.0f, marginTop_ = 0.0f, marginBottom_ = 0.0f;
    int32_t firstVisible_ = 0;
    const char16_t* const text_;
    const TextDrawOptions options_;
    const std::shared_ptr<const PresetColorList> presets_;
    Glyph glyph_;
    TextTarget* target_ = nullptr;
    bool measured_ = false;
    float rowX_ = 0.0f, rowY_ = 0.0f, tallestCell_ = 0.0f, widestRow_ = 0.0f, atlasHeight_ = 0.0f;
    float cellX_ = 0.0f, cellY_ = 0.0f, cellWidth_ = 0.0f, cellHeight_ = 0.0f;
    Strikethrough strikethrough_;
};

} // namespace Media
