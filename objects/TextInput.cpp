/*
 * Turns the text of an object into pictures. Script parts in the text are expanded first, then
 * TextDraw lays the result out with options read from the items at the context's time. The outcome
 * is either one picture of the whole block, returned to the caller, or a series of characters that
 * each go through the filters and are drawn as objects of their own. Edit events use the same
 * expansion and layout without a context, to fit the object's length to the time the text takes to
 * show.
 */
#include "objects/TextInput.h"

#include "core/File.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/MovementLookup.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "objects/InputPicture.h"
#include "render/RenderObject.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"
#include "timeline/UndoItems.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace Effect {

namespace {

constexpr const char* kExpandPlace = "Effect::TextInput::expandScript";
constexpr const char* kFontPlace = "Effect::TextInput::inputVideo";
constexpr char16_t kReadFailed[] = u"ファイルの読み込みに失敗しました";
constexpr size_t kShortNameLength = 100;
// Event kinds of an edge of the object moved: 4 keeps the end, 5 the start.
constexpr int32_t kStartEdgeMoved = 4;
constexpr int32_t kEndEdgeMoved = 5;

// Whole frames of a count of frames; the waits of a text can make it any size, so it saturates.
int32_t roundFrames(double frames) {
    // NaN is caught first because clamp would let it through to lround, which has no defined
    // result for it.
    if (std::isnan(frames))
        return 0;
    constexpr double kMost = std::numeric_limits<int32_t>::max();
    // The clamp comes before the rounding, so the value fits lround and the cast: 1e12 frames
    // become 2147483647. Halves round away from zero, so 2.5 gives 3.
    return static_cast<int32_t>(std::lround(std::clamp(frames, -kMost, kMost)));
}

// The row number is the value of the decoration item, so reordering rows changes what existing
// objects show. The first row also serves values outside the table.
constexpr std::array<TextDecoration, 7> kDecorations{{
    {0, 0, true},
    {0, 1.0f, true},
    {0, 0.5f, true},
    {0.15f, 0, true},
    {0.075f, 0, true},
    {0.225f, 0, true},
    {0.075f, 0, false},
}};

// Values 0 to 8 are horizontal text and 9 to 17 vertical. Anchors run from -0.5 to 0.5 of the
// block, measured from its middle. The line alignment is the anchor along the line plus 0.5: the
// first anchor for horizontal rows, the second for vertical ones.
constexpr std::array<TextAlignment, 18> kAlignments{{
    {-0.5f, -0.5f, 0, false},
    {0, -0.5f, 0.5f, false},
    {0.5f, -0.5f, 1, false},
    {-0.5f, 0, 0, false},
    {0, 0, 0.5f, false},
    {0.5f, 0, 1, false},
    {-0.5f, 0.5f, 0, false},
    {0, 0.5f, 0.5f, false},
    {0.5f, 0.5f, 1, false},
    {0.5f, -0.5f, 0, true},
    {0.5f, 0, 0.5f, true},
    {0.5f, 0.5f, 1, true},
    {0, -0.5f, 0, true},
    {0, 0, 0.5f, true},
    {0, 0.5f, 1, true},
    {-0.5f, -0.5f, 0, true},
    {-0.5f, 0, 0.5f, true},
    {-0.5f, 0.5f, 1, true},
}};

template <typename T, size_t N> const T& entryOf(const std::array<T, N>& table, int32_t value) {
    // A value outside the table takes the first row: for the alignments, both -1 and 18 give the
    // row of value 0.
    return value >= 0 && static_cast<size_t>(value) < N ? table[static_cast<size_t>(value)] : table.front();
}

Media::Color colorOf(const std::array<float, 4>& rgba) {
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void postError(const std::u16string& text) {
    if (auto* dialogs = System::findService<Edit::EditDialogs>())
        dialogs->postError(text);
}

// The first part at or after `from`: its start and the position after its "?>", or none.
std::optional<std::pair<size_t, size_t>> findPart(std::u16string_view text, size_t from) {
    for (size_t open = text.find(u"<?", from); open != std::u16string_view::npos;
         open = text.find(u"<?", open + 1)) {
        // The search for the end starts after the opening mark, so the question mark in "<?>"
        // cannot serve both marks.
        const size_t close = text.find(u"?>", open + 2);
        // With no end after this opening there is none after a later one either, so the search
        // stops.
        if (close == std::u16string_view::npos)
            return std::nullopt;
        // The code of a part holds no NUL; a part with one is no part, and a later "<?" may start one.
        if (text.substr(open + 2, close - open - 2).find(u'\0') == std::u16string_view::npos)
            return std::pair{open, close + 2};
    }
    return std::nullopt;
}

} // namespace

const TextDecoration& textDecoration(int32_t value) {
    return entryOf(kDecorations, value);
}

const TextAlignment& textAlignment(int32_t value) {
    return entryOf(kAlignments, value);
}

std::u16string expandScriptParts(std::u16string_view text,
                                 const std::function<std::u16string(std::u16string_view code)>& evaluate) {
    // A part that occurs twice in the text is evaluated once and both places get the same result.
    // The keys are views into `text`, which outlives the map.
    std::map<std::u16string_view, std::u16string> results;
    std::u16string out;
    size_t copied = 0;
    for (auto part = findPart(text, 0); part; part = findPart(text, part->second)) {
        const std::u16string_view whole = text.substr(part->first, part->second - part->first);
        auto found = results.find(whole);
        // Cuts the two marks off: "<?=5?>" has six characters, and two from position 2 leave "=5".
        // findPart returns at least the four characters of the marks, so the subtraction cannot
        // wrap.
        if (found == results.end())
            found = results.emplace(whole, evaluate(whole.substr(2, whole.size() - 4))).first;
        out.append(text.substr(copied, part->first - copied));
        // The result is not searched for parts again, because the search goes on after the part in
        // the source text. A result that contains "<?" is shown as it is.
        out.append(found->second);
        copied = part->second;
    }
    out.append(text.substr(copied));
    return out;
}

std::string scriptCode(std::u16string_view part) {
    // The short form prints an expression: "=1+2" becomes "mes(1+2)". Other code runs unchanged.
    if (!part.empty() && part.front() == u'=')
        return "mes(" + System::toUtf8String(part.substr(1)) + ")";
    return System::toUtf8String(part);
}

std::u16string shortTextName(std::u16string_view text) {
    std::u16string name(text.substr(0, kShortNameLength));
    for (char16_t& c : name) {
        // Control characters would break a name shown on one line. A line feed becomes a return
        // sign and the others a space, so a CR LF pair gives a space and then the sign.
        if (c < u' ')
            c = c == u'\n' ? u'\u23CE' : u' ';
    }
    if (text.size() > kShortNameLength)
        name += u"...";
    return name;
}

std::u16string TextInput::evaluatePart(std::u16string_view part, const Render::RenderObject* render) const {
    try {
        // A missing host is thrown rather than returned, so that it takes the same path as a
        // failing script: logged under the same limit, with empty text as the result.
        auto* host = System::findService<TextScriptHost>();
        if (!host)
            throw std::runtime_error("no script host is available.");
        return host->evaluate(scriptCode(part), render);
    } catch (const std::exception& failure) {
        // Every frame runs the parts again: one line per text is enough.
        std::lock_guard lock(warningMutex_);
        // The comparison is with the unexpanded text, so an edit lets a new warning through, while
        // a second failing part of the same text adds no line.
        if (scriptWarnedText_ != text.text) {
            scriptWarnedText_ = text.text;
            System::Log::warn(kExpandPlace, "script exception: %s", failure.what());
        }
        return {};
    }
}

std::u16string TextInput::expandedText(const Render::RenderObject* render) const {
    return expandScriptParts(text.text, [&](std::u16string_view part) { return evaluatePart(part, render); });
}

std::u16string TextInput::fontName() const {
    const auto list = EffectItemFontSelect::getFontList();
    if (const auto found = list->entries().find(font.value); found != list->entries().end())
        return found->second;
    // Empty takes the default family, as an unknown name does in the font map.
    std::lock_guard lock(warningMutex_);
    // Only the last missing value is remembered. With fonts 3 and 4 both missing, going from 3 to
    // 4 and back to 3 logs three lines.
    if (fontWarnedValue_ != font.value) {
        fontWarnedValue_ = font.value;
        System::Log::warn(kFontPlace, "the font %d is not in the font list; the default font is used.",
                          font.value);
    }
    return {};
}

// A null context stands for measuring outside a render: number items then give their value at 0
// and `now` keeps its default.
Media::TextDrawOptions TextInput::drawOptions(const Render::RenderObject* render) const {
    const auto at = [render](const EffectItemNumber& item) {
        return render ? item.getValue(*render) : item.valueAt(0);
    };
    const auto colorAt = [render](const EffectItemColor& item) {
        return colorOf(render ? item.getValue(*render, render->expandedColor) : item.getValue());
    };
    const TextDecoration& decorated = textDecoration(decoration.value);
    const TextAlignment& aligned = textAlignment(alignment.value);
    Media::TextDrawOptions options;
    options.fontName = fontName();
    options.size = static_cast<float>(at(size));
    options.borderRatio = decorated.outline;
    options.shadowStrength = decorated.shadow;
    options.roundJoins = decorated.roundJoins;
    options.bold = bold.value;
    options.italic = italic.value;
    options.vertical = aligned.vertical;
    options.lineAlignment = aligned.lineAlignment;
    options.characterSpacing = static_cast<float>(at(letterSpacing));
    options.lineSpacing = static_cast<float>(at(lineSpacing));
    options.speed = at(displaySpeed);
    options.textColor = colorAt(color);
    // The shadow colour item counts only while a decoration is chosen; value 0 uses the text
    // colour for both.
    options.decorationColor = decoration.value != 0 ? colorAt(shadowColor) : options.textColor;
    if (render && render->scene) {
        // Seconds since the object's start. Thirty frames in, at rate 30000 and scale 1001, this
        // is 30 * 1001 / 30000 = 1.001.
        const double elapsed = (render->time - render->objectFrames.start) * render->scene->videoScale /
                               render->scene->videoRate;
        options.now = static_cast<float>(elapsed);
    }
    return options;
}

Media::RenderBufferPtr TextInput::inputVideo(Render::RenderObject& render) {
    const std::u16string source = expandedText(&render);
    if (source.empty())
        return nullptr;
    Media::TextDraw draw(source.c_str(), drawOptions(&render));
    const TextAlignment& aligned = textAlignment(alignment.value);
    if (perCharacter.value) {
        // The characters have drawn themselves into the frame by the time this returns, so no
        // picture is handed back to be drawn a second time.
        drawCharacters(render, draw, aligned);
        return nullptr;
    }
    // The layout has to run before the size is read, and the size is needed to create the buffer
    // that drawToBuffer fills.
    draw.draw(nullptr);
    const uint32_t width = draw.pictureWidth(), height = draw.pictureHeight();
    if (width == 0 || height == 0)
        return nullptr;
    auto picture = std::make_unique<Media::ResourceBuffer>(width, height);
    // The alignment point of the block lies at the object's position.
    render.view.centerX = static_cast<float>(width) * aligned.anchorX;
    // With a height of 80 and an anchor of -0.5 the centre moves by -40, to the block's edge; an
    // anchor of 0 leaves it in the middle.
    render.view.centerY = static_cast<float>(height) * aligned.anchorY;
    draw.drawToBuffer(*picture);
    return toRenderBuffer(std::move(picture));
}

namespace {

// Where the object's path of movement is at a fraction of its length: the output's position then.
OutputView pathPoint(const Render::RenderObject& render, double fraction) {
    // Works on a copy, so asking for points of the path leaves the caller's context at its own
    // time.
    Render::RenderObject at = render;
    const Effect::ObjectFrames& frames = render.objectFrames;
    // A fraction of 0.25 on an object from frame 10 to 110 gives time 35. The clamp keeps
    // characters that lie past the end of the line at the end of the path. The time has to be set
    // before setObject and getOutputView, which work out the position.
    at.time = frames.start + (frames.end - frames.start) * std::clamp(fraction, 0.0, 1.0);
    at.frame = static_cast<int32_t>(at.time);
    at.playOffset = 0;
    at.setObject(render.object);
    return at.getOutputView();
}

// Lays a character of the block along the path: its start and end on the line give the direction the
// character turns to, and the cross offset keeps its distance from the line.
void placeOnPath(Render::RenderObject& piece, const Render::RenderObject& render,
                 const TextAlignment& aligned, float blockWidth, float blockHeight, float x, float y, float z,
                 uint32_t cellWidth, uint32_t cellHeight) {
    float line = aligned.vertical ? blockHeight : blockWidth;
    // A block of one pixel or less would make the fractions below jump or divide by zero. The
    // large length keeps them near 0, so the character stays at the start of the path.
    if (line <= 1.0f)
        line = 1000000.0f;
    const float along = aligned.vertical ? y : x;
    // Measured from the line through the alignment anchor. For horizontal text with anchorY 0.5
    // and a block height of 100 that line is at 100, so a character at 60 gets a cross offset of
    // -40.
    const float cross = aligned.vertical ? x - (aligned.anchorX + 0.5f) * blockWidth
                                         : y - (aligned.anchorY + 0.5f) * blockHeight;
    const float extent = static_cast<float>(aligned.vertical ? cellHeight : cellWidth);
    const OutputView p = pathPoint(render, along / line);
    const OutputView q = pathPoint(render, (along + extent) / line);
    const float dx = q.x - p.x, dy = q.y - p.y;
    float offsetX = aligned.vertical ? cross : 0.0f;
    float offsetY = aligned.vertical ? 0.0f : cross;
    // When both points coincide, as they do past the end of the path or on an object that does not
    // move, there is no direction. The character then stays unturned, with its offset along the
    // plain axis.
    if (dx != 0.0f || dy != 0.0f) {
        const float angle = std::atan2(dy, dx);
        const float sine = std::sin(angle), cosine = std::cos(angle);
        // The offset turns with the path. Where the path runs along positive y the sine is 1, and
        // a horizontal character with a cross offset of 10 is moved by -10 in x and 0 in y.
        offsetX = aligned.vertical ? cross * sine : -cross * sine;
        offsetY = aligned.vertical ? -cross * cosine : cross * cosine;
        // Vertical text already runs along y, so a path in that direction must leave its
        // characters upright: the quarter turn is taken off and 0 remains. The factor turns
        // radians into degrees.
        piece.view.rotationZ += (aligned.vertical ? angle - 1.5707964f : angle) * 57.295776f;
    }
    piece.view.x += p.x + offsetX;
    piece.view.y += p.y + offsetY;
    piece.view.z += p.z + z;
    piece.positionFixed = true;
}

} // namespace

void TextInput::drawCharacters(Render::RenderObject& render, Media::TextDraw& draw,
                               const TextAlignment& aligned) {
    // Must be set before the layout pass, since the character count, block size and atlas size
    // read below come from that pass.
    draw.perCharacter = true;
    draw.draw(nullptr);
    const auto width = static_cast<float>(draw.pictureWidth());
    const auto height = static_cast<float>(draw.pictureHeight());
    const bool alongPath = onPath.value;
    render.num = draw.characterCount();
    if (!alongPath) {
        // Moves the origin from the alignment point to the block's corner, from which characters
        // are placed. With a width of 200, anchorX of -0.5, 0 and 0.5 gives 0, -100 and -200. On a
        // path, placeOnPath allows for the anchor itself.
        render.view.x = -(0.5f + aligned.anchorX) * width;
        render.view.y = -(0.5f + aligned.anchorY) * height;
    }
    // Taken after the count and the offset are set, so each piece starts with them. Pieces copy
    // this and not `render`, so what filters change in one character's context does not carry over
    // to the next.
    const Render::RenderObject base = render;
    const auto atlasWidth = static_cast<uint32_t>(std::ceil(draw.atlasWidth()));
    const auto atlasHeight = static_cast<uint32_t>(std::ceil(draw.atlasHeight()));
    const double framesPerSecond =
        render.scene ? double(render.scene->videoRate) / render.scene->videoScale : 0;
    if (atlasWidth > 0 && atlasHeight > 0) {
        Media::ResourceBuffer atlas(atlasWidth, atlasHeight);
        draw.drawToBuffer(atlas);
        draw.forEachCharacter(atlas, [&](std::unique_ptr<Media::ResourceBuffer> picture, int32_t index,
                                         float moment, float x, float y, float z) {
            Render::RenderObject piece = base;
            piece.index = index;
            // The moment a character appears, in seconds, becomes frames: 0.5 at 30 frames per
            // second gives 15. Without a scene the rate is 0 and so is the offset.
            piece.frameOffset = roundFrames(framesPerSecond * moment);
            // Anchors belong to the whole block and are drawn once at the end; left in the copies,
            // they could be drawn for each character.
            piece.anchors = nullptr;
            if (alongPath) {
                placeOnPath(piece, base, aligned, width, height, x, y, z, picture->width, picture->height);
            } else {
                piece.view.x += x;
                piece.view.y += y;
                piece.view.z += z;
            }
            Media::RenderBufferPtr image = piece.applyFilters(toRenderBuffer(std::move(picture)));
            if (image)
                piece.output(image.get());
            // One drawn character is enough to mark the object as drawn, and a later one that
            // draws nothing does not take the mark back.
            render.drawn = render.drawn || piece.drawn;
        });
    }
    if (alongPath) {
        // On a path the object counts as drawn even when no character was. The block has no single
        // rectangle there, so the anchors get a size of 0.
        render.drawn = true;
        render.transformFixed = true;
        if (render.anchors)
            render.drawOutputAnchors(0, 0);
        return;
    }
    // The corner offset was for the pieces only. The context now gets the same centre as the
    // single picture would have, so that the anchors are placed around the block.
    render.view.x = render.view.y = 0;
    render.view.centerX = width * aligned.anchorX;
    render.view.centerY = height * aligned.anchorY;
    render.transformFixed = true;
    if (render.anchors)
        render.drawOutputAnchors(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

std::u16string TextInput::getDisplayName() const {
    if (text.text.empty())
        return EffectBase::getDisplayName();
    // A short text without control characters is its own name and needs no cache; exactly 100
    // characters still pass.
    const bool plain = text.text.size() <= kShortNameLength &&
                       std::none_of(text.text.begin(), text.text.end(), [](char16_t c) { return c < u' '; });
    if (plain)
        return text.text;
    // Empty can stand for "not built yet" because the name of a non-empty text is not empty. Code
    // that changes the text has to clear the cache, as handleEvent does.
    if (displayNameCache_.empty())
        displayNameCache_ = shortTextName(text.text);
    return displayNameCache_;
}

bool TextInput::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kItemChanged:
        // Switching this mode changes which settings apply, so the panels are refreshed. The
        // cached name stays valid, and the length is not fitted again.
        if (record.item == &perCharacter) {
            if (record.scope)
                record.scope->rebuildSetting = record.scope->refreshTextSetting =
                    record.scope->refreshTimeSetting = record.scope->refreshColorSetting = true;
            return true;
        }
        displayNameCache_.clear();
        return fitObjectLength(record);
    case kStartEdgeMoved:
    case kEndEdgeMoved:
        return fitObjectLength(record);
    case EffectEventRecord::kFileSet: {
        std::u16string content;
        // Reads into a local first, so a failed read leaves the object's text as it was.
        if (!System::File::read(record.path, content)) {
            postError(kReadFailed);
            return false;
        }
        text.text = std::move(content);
        displayNameCache_.clear();
        return true;
    }
    default:
        return false;
    }
}

bool TextInput::fitObjectLength(EffectEventRecord& record) {
    // The measurement below sees the display speed only at its first value, so a speed with
    // another movement than the default is left out. Objects with section points keep their length
    // too.
    if (!autoLength.value || displaySpeed.movement != &MovementLookup::current().defaultMovement() ||
        !record.object || record.object->sectionPointCount() > 0 || !record.scope || !record.scope->scene)
        return false;
    const std::u16string source = expandedText(nullptr);
    Media::TextDraw draw(source.c_str(), drawOptions(nullptr));
    draw.draw(nullptr);
    const double total = draw.totalTime();
    // A text that takes no time to show gives no length to fit, so the object keeps the one it
    // has.
    if (total <= 0)
        return false;
    Edit::Scene& scene = *record.scope->scene;
    const Edit::ObjectHandle& object = scene.getLayer(record.object->layer).findObject(record.object->start);
    if (!object)
        return false;
    Edit::UpdateSection& scope = *record.scope;
    // The undo record has to be added before setObjectLength, while the object still has its
    // earlier length. The two edge events add no record here.
    if (record.kind != kStartEdgeMoved && record.kind != kEndEdgeMoved)
        Edit::CommandSupport::joinRecord(scope).add<Edit::ObjectUndoUpdate>(object);
    scope.layoutObjects = scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting =
        scope.notifyObject = true;
    // 2.5 seconds at rate 30000 and scale 1001 are 74.93 frames, rounded to 75.
    const int32_t length = roundFrames(total * scene.videoRate / scene.videoScale);
    Edit::LayerObjectManager::setObjectLength(scene, object, length, record.kind == kStartEdgeMoved);
    return true;
}

bool TextInput::acceptFile(const EffectEventRecord& record) {
    // Only the lower-case extension: memo.TXT is refused.
    const size_t dot = record.path.rfind(u'.');
    const size_t slash = record.path.find_last_of(u"/\\");
    // The test for a missing dot has to come first: npos + 1 wraps to 0, and a path that is just
    // "txt" would then match. A dot in a folder name does not count, so "notes.txt/memo" is
    // refused.
    return dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) &&
           record.path.compare(dot + 1, std::u16string::npos, u"txt") == 0;
}

} // namespace Effect
