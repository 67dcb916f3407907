/*
 * Opens one font face and answers questions about its glyphs. Face::open loads the FreeType face,
 * puts a HarfBuzz face over it and copies the tables that later calls need into Native, so a font
 * whose tables are broken is refused there. Metrics come out in design units, outlines and bitmaps
 * in pixels at an em size. The calls that load a glyph share the face's one glyph slot, where each
 * load overwrites the last, and colorBitmap also changes the face's selected size; that is why the
 * other loads ask for unscaled design units.
 */
#include "platform/text/Face.h"

#include "platform/text/FreeType.h"

#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <harfbuzz/hb-ft.h>
#include <harfbuzz/hb-ot.h>
#include <map>
#include <zlib.h>

namespace Platform::Text {

namespace {

// Glyph documents are small; a bound keeps a hostile font from inflating without end.
constexpr std::size_t kMaxSvgDocument = 16u << 20;

// A gzip member inflated whole, or none when it is broken or too large.
std::optional<std::string> gunzip(const uint8_t* bytes, std::size_t length) {
    // The zeroed allocator fields make zlib use its own default allocator.
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of a zlib
    // one.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    std::string out;
    stream.next_in = const_cast<Bytef*>(bytes);
    // zlib counts input in 32 bits, so a longer length is capped rather than wrapped.
    stream.avail_in = uInt(std::min<std::size_t>(length, UINT32_MAX));
    int status = Z_OK;
    // Output grows by up to 64 KiB a round. Input that ends early makes inflate report Z_BUF_ERROR
    // once it can get no further, which leaves the loop.
    while (status == Z_OK) {
        const std::size_t done = out.size();
        // At the bound the status is still Z_OK, so the check after the loop turns the document
        // down.
        if (done >= kMaxSvgDocument)
            break;
        out.resize(std::min(kMaxSvgDocument, done + 64 * 1024));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        stream.avail_out = uInt(out.size() - done);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off what inflate did not fill, so the size is again the number of bytes produced,
        // where the next round continues.
        out.resize(out.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    // Z_STREAM_END is reported once the gzip trailer's checksum and length have matched; each
    // other status means a partial or broken result.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// HarfBuzz faces are reference counted; this gives back the reference that Native holds.
struct HbFaceDeleter {
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};

// A whole sfnt table, empty when the face has none.
std::vector<uint8_t> loadTable(FT_Face face, FT_ULong tag) {
    // With a null buffer and a length of 0 FreeType reports the table's size; the second call then
    // reads that many bytes.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
        return {};
    std::vector<uint8_t> table(length);
    // A table that is there but does not read is an error, unlike a missing one, and makes
    // Face::open fail.
    if (FT_Load_Sfnt_Table(face, tag, 0, table.data(), &length) != 0)
        throw std::runtime_error("a font table does not read");
    return table;
}

// Big-endian, as in all sfnt tables: the bytes 01 02 give 258. A read past the end throws;
// svgGlyph catches that, while open and glyphMetrics pass it on.
uint16_t readU16(const std::vector<uint8_t>& data, std::size_t offset) {
    if (offset + 2 > data.size())
        throw std::runtime_error("a font table is cut short");
    return static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
}

// The high half comes first; both halves are bounds-checked by readU16.
uint32_t readU32(const std::vector<uint8_t>& data, std::size_t offset) {
    return uint32_t(readU16(data, offset)) << 16 | readU16(data, offset + 2);
}

// The same bits read as two's complement: FF FE gives -2.
int16_t readI16(const std::vector<uint8_t>& data, std::size_t offset) {
    return static_cast<int16_t>(readU16(data, offset));
}

// In design units with y up, as the font stores it, unlike the outlines handed out.
struct Box {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Collects the callbacks of FT_Outline_Decompose into a GlyphOutline. The scale must be set before
// decomposing, since points are converted as they arrive.
struct OutlineBuilder {
    GlyphOutline outline;
    float scale = 1.0f;
    // True while a contour has been started and still lacks its Close verb.
    bool open = false;

    // Appends the verb and its points together, which keeps the two lists in step. Y is negated
    // because FreeType's points up: at scale 0.016 (16 pixels, 1000 units per em) a y of 500
    // becomes -8.
    void add(GlyphOutline::Verb verb, std::initializer_list<const FT_Vector*> points) {
        outline.verbs.push_back(verb);
        for (const FT_Vector* point : points)
            outline.points.push_back(
                {static_cast<float>(point->x) * scale, static_cast<float>(-point->y) * scale});
    }
    // Does nothing without an open contour, so the first move does not put a Close at the front.
    void close() {
        if (open)
            outline.verbs.push_back(GlyphOutline::Verb::Close);
        open = false;
    }
};

// The user pointer is the builder that outline() passes to FT_Outline_Decompose.
OutlineBuilder& builderOf(void* user) {
    return *static_cast<OutlineBuilder*>(user);
}

// Move, line, quadratic and cubic callbacks, in the order FreeType's struct has them. FreeType
// does not announce the end of a contour, so each move closes the one before it and outline()
// closes the last. Returning 0 lets the walk go on; the two final zeros leave the coordinates
// unshifted.
const FT_Outline_Funcs kOutlineFuncs = {
    [](const FT_Vector* to, void* user) {
        builderOf(user).close();
        builderOf(user).add(GlyphOutline::Verb::Move, {to});
        builderOf(user).open = true;
        return 0;
    },
    [](const FT_Vector* to, void* user) {
        builderOf(user).add(GlyphOutline::Verb::Line, {to});
        return 0;
    },
    [](const FT_Vector* control, const FT_Vector* to, void* user) {
        builderOf(user).add(GlyphOutline::Verb::Quadratic, {control, to});
        return 0;
    },
    [](const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
        builderOf(user).add(GlyphOutline::Verb::Cubic, {control1, control2, to});
        return 0;
    },
    0,
    0,
};

// Loads glyphs in font units, whatever size colorBitmap selected last.
constexpr FT_Int32 kDesignLoad =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

} // namespace

// Members are destroyed in reverse order: the HarfBuzz face gives up its hold on the FreeType
// face, then the face goes, then the library it came from. Keep them declared in this order.
struct Face::Native {
    LibraryHandle library;
    FaceHandle face;
    std::unique_ptr<hb_face_t, HbFaceDeleter> shaping;
    std::vector<unsigned> verticalLookups; // GSUB lookups of the 'vert' feature, in order
    // Long metrics of 4 bytes (advance height, top bearing), then a 2-byte top bearing for each
    // further glyph.
    std::vector<uint8_t> vmtx;
    uint16_t verticalMetricCount = 0; // long metrics in vmtx; 0 without vertical metrics
    // Set when the face has a VORG table, whose origins then replace those worked out from vmtx.
    bool hasOrigins = false;
    // The origin for glyphs that have no entry in origins.
    int16_t defaultOrigin = 0;
    std::map<uint16_t, int16_t> origins; // VORG entries
    bool bitmapColor = false;            // CBDT or sbix
    std::vector<uint8_t> svg;            // the 'SVG ' table

    // The glyph's bounding box in design units; without an outline, the advance box.
    Box box(uint16_t glyph, int32_t advance, const FaceMetrics& metrics) const {
        FT_Face ft = face.get();
        // With ascent 800, descent 200 and advance 500 the substitute box is {0, -200, 500, 800}.
        if (FT_Load_Glyph(ft, glyph, kDesignLoad) != 0 || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return {0, -metrics.descent, advance, metrics.ascent};
        // An outline without points, such as a space, gets a zero box, so its right bearing equals
        // its whole advance.
        if (ft->glyph->outline.n_points == 0)
            return {};
        FT_BBox bbox;
        // The exact box of the curves; control points lying outside the curve do not widen it.
        FT_Outline_Get_BBox(&ft->glyph->outline, &bbox);
        return {static_cast<int32_t>(bbox.xMin), static_cast<int32_t>(bbox.yMin),
                static_cast<int32_t>(bbox.xMax), static_cast<int32_t>(bbox.yMax)};
    }
};

namespace {

// Bitmap-only faces have no units per em of FreeType's own; the head table still gives them. A
// PostScript font has no head table. 0: the face cannot be drawn.
uint16_t unitsPerEm(FT_Face face) {
    if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD)))
        return head->Units_Per_EM;
    // An sfnt font without a head table, or a face that is neither sfnt nor scalable, gives 0 and
    // is refused by Face::open.
    return FT_IS_SFNT(face) || !FT_IS_SCALABLE(face) ? 0 : face->units_per_EM;
}

// Chooses one source for ascent, descent and gap: the OS/2 typographic values when the font asks
// for them, else the OS/2 Windows values, else hhea or FreeType's own. Descent is stored as a
// positive distance below the baseline.
FaceMetrics readMetrics(FT_Face face) {
    FaceMetrics metrics;
    metrics.designUnitsPerEm = unitsPerEm(face);
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const int32_t hheaAscent = hhea ? hhea->Ascender : face->ascender;
    // The font states the descender as a height, usually negative: -200 becomes 200.
    const int32_t hheaDescent = hhea ? -hhea->Descender : -face->descender;
    const int32_t hheaGap = hhea ? hhea->Line_Gap : 0;
    // Bit 7 of fsSelection is the font's request to use its typographic metrics for line spacing.
    if (os2 && (os2->fsSelection & 0x80)) {
        metrics.ascent = static_cast<uint16_t>(os2->sTypoAscender);
        metrics.descent = static_cast<uint16_t>(-os2->sTypoDescender);
        metrics.lineGap = os2->sTypoLineGap;
    } else if (os2 && os2->version != 0xFFFF) {
        metrics.ascent = os2->usWinAscent;
        metrics.descent = os2->usWinDescent;
        // The gap tops the Windows values up to hhea's line height. With hhea 900 + 300 + 100 and
        // Windows 1000 + 250 it is 50; when the Windows values are already taller it is 0, not
        // negative.
        const int32_t gap = hheaAscent + hheaDescent + hheaGap - (metrics.ascent + metrics.descent);
        metrics.lineGap = static_cast<int16_t>(std::max(0, gap));
    } else {
        metrics.ascent = static_cast<uint16_t>(hheaAscent);
        metrics.descent = static_cast<uint16_t>(hheaDescent);
        metrics.lineGap = static_cast<int16_t>(hheaGap);
    }
    // A strikeout size of zero or less counts as not given, and the substitute below is used.
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        metrics.strikethroughPosition = os2->yStrikeoutPosition;
        metrics.strikethroughThickness = static_cast<uint16_t>(os2->yStrikeoutSize);
        return metrics;
    }
    // Without the OS/2 values: the underline's thickness, a third of the ascent up.
    metrics.strikethroughThickness = static_cast<uint16_t>(
        post && post->underlineThickness > 0 ? post->underlineThickness : metrics.designUnitsPerEm / 14);
    metrics.strikethroughPosition = static_cast<int16_t>(metrics.ascent / 3);
    return metrics;
}

} // namespace

// Each failure throws, and the handles gathered in native release what was opened so far.
std::unique_ptr<Face> Face::open(const FontInfo& font) {
    auto native = std::make_unique<Native>();
    native->library = newLibrary();
    native->face = openFace(native->library.get(), font.path, font.index);
    FT_Face ft = native->face.get();
    // outline() divides by the units per em, so a face without them must not get through.
    if (unitsPerEm(ft) == 0)
        throw std::runtime_error("not an OpenType or PostScript font");
    // glyphIndex looks characters up in the map selected here.
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0)
        throw std::runtime_error("no Unicode character map");
    // HarfBuzz takes its own reference to the FreeType face and drops it when the HarfBuzz face is
    // destroyed.
    native->shaping.reset(hb_ft_face_create_referenced(ft));
    hb_set_t* lookups = hb_set_create();
    const hb_tag_t features[] = {HB_TAG('v', 'e', 'r', 't'), HB_TAG_NONE};
    // The null script and language lists stand for all of them, so a 'vert' feature under any
    // script counts. HB_TAG_NONE ends the feature list.
    hb_ot_layout_collect_lookups(native->shaping.get(), HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
    // HB_SET_VALUE_INVALID starts the walk at the set's first member; members come in ascending
    // order, the order in which GSUB applies lookups.
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);)
        native->verticalLookups.push_back(lookup);
    hb_set_destroy(lookups);
    // The count from vhea is cut to the long metrics vmtx really holds: 100 claimed in a table of
    // 40 bytes gives 10. A missing vmtx gives 0, which glyphMetrics treats as no vertical metrics.
    if (const auto* vhea = static_cast<const TT_VertHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_VHEA))) {
        native->vmtx = loadTable(ft, TTAG_vmtx);
        native->verticalMetricCount =
            static_cast<uint16_t>(std::min<std::size_t>(vhea->number_Of_VMetrics, native->vmtx.size() / 4));
    }
    const std::vector<uint8_t> vorg = loadTable(ft, FT_MAKE_TAG('V', 'O', 'R', 'G'));
    if (!vorg.empty()) {
        native->hasOrigins = true;
        // The default origin is at byte 4 and the entry count at byte 6. Entries of 4 bytes start
        // at byte 8, so entry 2 has its glyph at 16 and its origin at 18. A table too short for
        // its count throws.
        native->defaultOrigin = readI16(vorg, 4);
        const uint16_t count = readU16(vorg, 6);
        for (uint16_t i = 0; i < count; ++i)
            native->origins[readU16(vorg, 8 + i * 4u)] = readI16(vorg, 10 + i * 4u);
    }
    native->svg = loadTable(ft, FT_MAKE_TAG('S', 'V', 'G', ' '));
    // FreeType's colour flag is also set for faces with other colour tables, so a bitmap table
    // must be there as well.
    native->bitmapColor =
        FT_HAS_COLOR(ft) && (!loadTable(ft, TTAG_CBDT).empty() || !loadTable(ft, TTAG_sbix).empty());
    return std::unique_ptr<Face>(new Face(font, std::move(native)));
}

// The parameter has been moved from by the time the metrics are read, so they are read through
// native_, which must stay declared before metrics_.
Face::Face(const FontInfo& font, std::unique_ptr<Native> native)
    : font_(font), native_(std::move(native)), metrics_(readMetrics(native_->face.get())) {
}

// Defined here because deleting Native needs its full definition.
Face::~Face() = default;

uint16_t Face::glyphIndex(char32_t codePoint) const {
    const FT_UInt glyph = FT_Get_Char_Index(native_->face.get(), codePoint);
    // Glyph indices are 16 bits wide throughout; a larger one counts as missing rather than being
    // cut to another glyph's index.
    return glyph > 0xFFFF ? 0 : static_cast<uint16_t>(glyph);
}

// The advance and box come first, then the vertical origin from vmtx or the face's metrics, then
// from VORG if there is one. The top and bottom bearings follow from the final origin, so they
// must be worked out last.
GlyphMetrics Face::glyphMetrics(uint16_t glyph) const {
    FT_Face ft = native_->face.get();
    FT_Fixed advance = 0;
    FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &advance);
    GlyphMetrics m;
    m.advanceWidth = static_cast<int32_t>(advance);
    const Box box = native_->box(glyph, m.advanceWidth, metrics_);
    m.leftSideBearing = box.xMin;
    // An advance of 600 and an xMax of 550 give 50; a glyph that reaches past its advance gets a
    // negative bearing.
    m.rightSideBearing = m.advanceWidth - box.xMax;
    const uint16_t count = native_->verticalMetricCount;
    if (count > 0) {
        // Glyphs past the last long metric share its advance height and have their own bearing
        // after the long metrics. With 3 long metrics, glyph 5 takes its height from entry 2 and
        // its bearing from byte 3 * 4 + 2 * 2 = 16.
        const std::size_t entry = std::min<std::size_t>(glyph, count - 1u);
        m.advanceHeight = readU16(native_->vmtx, entry * 4);
        const int16_t topBearing = glyph < count ? readI16(native_->vmtx, entry * 4 + 2)
                                                 : readI16(native_->vmtx, count * 4u + (glyph - count) * 2u);
        // The top bearing is the distance from the origin down to the box's top: a bearing of 100
        // over a yMax of 700 puts the origin at 800.
        m.verticalOriginY = topBearing + box.yMax;
    } else {
        m.advanceHeight = metrics_.ascent + metrics_.descent;
        m.verticalOriginY = metrics_.ascent;
    }
    if (native_->hasOrigins) {
        auto found = native_->origins.find(glyph);
        m.verticalOriginY = found != native_->origins.end() ? found->second : native_->defaultOrigin;
    }
    // With origin 880, height 1000 and a box from -50 to 700 the bearings are 180 and 70; with the
    // box's 750 they add up to the height.
    m.topSideBearing = m.verticalOriginY - box.yMax;
    m.bottomSideBearing = m.advanceHeight - (m.verticalOriginY - box.yMin);
    return m;
}

// Takes the first lookup that replaces the glyph and yields a different 16-bit index.
uint16_t Face::verticalVariant(uint16_t glyph) const {
    hb_face_t* face = native_->shaping.get();
    const hb_codepoint_t input = glyph;
    for (unsigned lookup : native_->verticalLookups) {
        // The last argument limits the test to substitutions that need no neighbouring glyphs.
        if (!hb_ot_layout_lookup_would_substitute(face, lookup, &input, 1, true))
            continue;
        // The closure of one glyph under a single substitution is the glyph and its replacement.
        hb_set_t* glyphs = hb_set_create();
        hb_set_add(glyphs, input);
        hb_ot_layout_lookup_substitute_closure(face, lookup, glyphs);
        hb_codepoint_t variant = HB_SET_VALUE_INVALID;
        // Members come in ascending order, so the replacement may stand before or after the input;
        // the loop steps over the input. At the end of the set hb_set_next leaves
        // HB_SET_VALUE_INVALID in variant.
        while (hb_set_next(glyphs, &variant) && variant == input) {
        }
        hb_set_destroy(glyphs);
        if (variant != HB_SET_VALUE_INVALID && variant <= 0xFFFF)
            return static_cast<uint16_t>(variant);
    }
    return glyph;
}

GlyphOutline Face::outline(uint16_t glyph, float emSize) const {
    FT_Face ft = native_->face.get();
    OutlineBuilder builder;
    builder.scale = emSize / static_cast<float>(metrics_.designUnitsPerEm);
    // A glyph that does not load or is a bitmap gives an empty outline, not an error.
    if (FT_Load_Glyph(ft, glyph, kDesignLoad) != 0 || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return {};
    if (const FT_Error error = FT_Outline_Decompose(&ft->glyph->outline, &kOutlineFuncs, &builder))
        throw freeTypeError("FT_Outline_Decompose", error);
    // No further move follows the last contour to close it.
    builder.close();
    return std::move(builder.outline);
}

std::vector<ColorLayer> Face::colorLayers(uint16_t glyph) const {
    hb_face_t* face = native_->shaping.get();
    // With no output array the call just returns the number of layers.
    unsigned count = hb_ot_color_glyph_get_layers(face, glyph, 0, nullptr, nullptr);
    if (count == 0)
        return {};
    std::vector<hb_ot_color_layer_t> layers(count);
    hb_ot_color_glyph_get_layers(face, glyph, 0, &count, layers.data());
    // Palette 0, asked for its size first and then its colours. Without a palette the size is 0,
    // and each layer takes the text colour.
    unsigned colorCount = hb_ot_color_palette_get_colors(face, 0, 0, nullptr, nullptr);
    std::vector<hb_color_t> palette(colorCount);
    hb_ot_color_palette_get_colors(face, 0, 0, &colorCount, palette.data());
    std::vector<ColorLayer> result;
    for (unsigned i = 0; i < count; ++i) {
        ColorLayer layer;
        layer.glyph = static_cast<uint16_t>(layers[i].glyph);
        // COLR marks a layer in the text's colour with the index 0xFFFF. Testing against the
        // palette's size catches that mark and also keeps other indices from reading past the
        // palette.
        layer.textColor = layers[i].color_index >= colorCount;
        if (!layer.textColor) {
            const hb_color_t color = palette[layers[i].color_index];
            layer.r = hb_color_get_red(color) / 255.0f;
            layer.g = hb_color_get_green(color) / 255.0f;
            layer.b = hb_color_get_blue(color) / 255.0f;
            layer.a = hb_color_get_alpha(color) / 255.0f;
        }
        result.push_back(layer);
    }
    return result;
}

// Not const, because it selects a size on the shared FreeType face.
std::optional<ColorBitmap> Face::colorBitmap(uint16_t glyph, float emSize) {
    if (!native_->bitmapColor || emSize <= 0.0f)
        return std::nullopt;
    FT_Face ft = native_->face.get();
    if (FT_HAS_FIXED_SIZES(ft)) {
        // The smallest strike at least as large as the size, else the largest.
        int chosen = 0;
        for (int i = 1; i < ft->num_fixed_sizes; ++i) {
            // Strike sizes are in 1/64 pixel, so 20 pixels become 1280. With strikes of 16, 32 and
            // 64 pixels (1024, 2048, 4096) a size of 20 takes 32, and a size of 100 takes 64.
            const FT_Pos best = ft->available_sizes[chosen].y_ppem, size = ft->available_sizes[i].y_ppem;
            const FT_Pos wanted = static_cast<FT_Pos>(std::ceil(emSize * 64.0f));
            const bool bestFits = best >= wanted, fits = size >= wanted;
            // A strike that is large enough beats one that is not, or a larger one that is. Among
            // strikes that are all too small, the larger wins.
            if ((fits && (!bestFits || size < best)) || (!fits && !bestFits && size > best))
                chosen = i;
        }
        if (FT_Select_Size(ft, chosen) != 0)
            return std::nullopt;
    } else if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(std::lround(emSize))) != 0) {
        return std::nullopt;
    }
    // Without a render flag an outline glyph stays an outline, so the format check turns it away.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) != 0 || ft->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        return std::nullopt;
    // This refers to the glyph slot, which the next load overwrites; the pixels are copied out
    // below.
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    // Strikes in grey or black and white are refused, as are empty bitmaps.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0)
        return std::nullopt;
    ColorBitmap result;
    result.width = static_cast<int32_t>(bitmap.width);
    result.height = static_cast<int32_t>(bitmap.rows);
    // A size of 20 drawn from a 32-pixel strike gives 0.625.
    result.scale = emSize / static_cast<float>(ft->size->metrics.y_ppem);
    result.left = static_cast<float>(ft->glyph->bitmap_left) * result.scale;
    // FreeType counts the top upwards from the baseline, while the result's y points down.
    result.top = static_cast<float>(-ft->glyph->bitmap_top) * result.scale;
    result.bgra.resize(static_cast<std::size_t>(result.width) * result.height * 4);
    // Source rows are pitch bytes apart, which may be more than width * 4; the result has no
    // padding, so rows are copied one by one.
    for (int32_t row = 0; row < result.height; ++row)
        std::memcpy(result.bgra.data() + static_cast<std::size_t>(row) * result.width * 4,
                    bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch,
                    static_cast<std::size_t>(result.width) * 4);
    return result;
}

std::optional<SvgGlyph> Face::svgGlyph(uint16_t glyph) const {
    const std::vector<uint8_t>& table = native_->svg;
    if (table.empty())
        return std::nullopt;
    try {
        // The document list's offset stands at byte 2, after the version, and counts from the
        // table's start.
        const std::size_t list = readU32(table, 2);
        const uint16_t count = readU16(table, list);
        for (uint16_t i = 0; i < count; ++i) {
            // Records of 12 bytes follow the 2-byte count: first glyph, last glyph, offset,
            // length. With the list at 10, record 2 starts at 36.
            const std::size_t entry = list + 2 + i * 12u;
            if (glyph < readU16(table, entry) || glyph > readU16(table, entry + 2))
                continue;
            // A document's offset counts from the document list, not from the table.
            const std::size_t start = list + readU32(table, entry + 4);
            const std::size_t length = readU32(table, entry + 8);
            // Subtracting after the first test avoids a sum of start and length that could wrap.
            if (start > table.size() || length > table.size() - start)
                return std::nullopt;
            const auto* bytes = table.data() + start;
            std::optional<std::string> document(std::in_place, reinterpret_cast<const char*>(bytes), length);
            // 1F 8B opens a gzip member; a document without it is passed on as it stands.
            if (length >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
                document = gunzip(bytes, length);
            if (!document)
                return std::nullopt;
            const FT_BBox& box = native_->face->bbox;
            return SvgGlyph{std::move(*document), int32_t(box.xMin), int32_t(box.yMin), int32_t(box.xMax),
                            int32_t(box.yMax)};
        }
    } catch (const std::runtime_error&) {
        // A table cut short holds no glyph.
    }
    // Reached when no record covers the glyph or a read ran past the table's end.
    return std::nullopt;
}

} // namespace Platform::Text
