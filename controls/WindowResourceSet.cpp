/*
 * Gives a window its brushes and icons, each made on first request. Two constant tables settle how
 * a brush slot is filled and a third maps icon slots to resource ids. The constructor turns them
 * into one holder per slot, each carrying a function that makes the resource, and creates no brush
 * or picture itself. The accessors index by slot and have the holder supply its resource. Those
 * functions keep the render target by address, so it has to outlive the last use of the set.
 */
#include "controls/WindowResourceSet.h"

#include "media/ImageService.h"
#include "media/StyleBrushes.h"

#include <cassert>

// Registers the embedded icons; calling it from here also keeps them linked into every program.
int qInitResources_window_icons();

namespace Window {

namespace {

// Solid and Listed are made by the same code and differ only in the index they carry; Gradient and
// Fade put the other alternative into the slot's holder.
enum class Kind { Solid, Listed, HalfAlpha, Gradient, Fade };

// How each slot reads its colour: most are a solid brush of the key named like the slot.
struct BrushRule {
    BrushSlot slot;
    const char* key;
    Kind kind;
    // Passed on with the key: FooterProgress0 and FooterProgress1 share one key and differ only by
    // 0 and 1 here.
    size_t index = 0;
};

// A slot listed here has nullptr at its own position in PlainKeys, and each nullptr there needs a
// rule here.
constexpr BrushRule SpecialRules[] = {
    {BrushSlot::BorderHalf, "Border", Kind::HalfAlpha},
    {BrushSlot::FooterProgress0, "FooterProgress", Kind::Listed, 0},
    {BrushSlot::FooterProgress1, "FooterProgress", Kind::Listed, 1},
    {BrushSlot::ObjectVideo, "ObjectVideo", Kind::Gradient},
    {BrushSlot::ObjectVideoFilter, "ObjectVideoFilter", Kind::Gradient},
    {BrushSlot::ObjectAudio, "ObjectAudio", Kind::Gradient},
    {BrushSlot::ObjectAudioFilter, "ObjectAudioFilter", Kind::Gradient},
    {BrushSlot::ObjectControl, "ObjectControl", Kind::Gradient},
    {BrushSlot::ObjectAudioFade, "ObjectAudio", Kind::Fade},
    {BrushSlot::ClippingObjectFade, "ClippingObject", Kind::Fade},
    {BrushSlot::ObjectWaveform0, "ObjectWaveform", Kind::Listed, 0},
    {BrushSlot::ObjectWaveform1, "ObjectWaveform", Kind::Listed, 1},
    {BrushSlot::LevelMeterRed0, "LevelMeterRed", Kind::Listed, 0},
    {BrushSlot::LevelMeterRed1, "LevelMeterRed", Kind::Listed, 1},
    {BrushSlot::LevelMeterYellow0, "LevelMeterYellow", Kind::Listed, 0},
    {BrushSlot::LevelMeterYellow1, "LevelMeterYellow", Kind::Listed, 1},
    {BrushSlot::LevelMeterGreen0, "LevelMeterGreen", Kind::Listed, 0},
    {BrushSlot::LevelMeterGreen1, "LevelMeterGreen", Kind::Listed, 1},
};

// Indexed by BrushSlot, so the order must follow the enum: entry 10 is "Footer" as slot 10 is
// Footer, and entry 9 is nullptr because BorderHalf has a special rule.
constexpr const char* PlainKeys[] = {
    "Background",
    "WindowBorder",
    "WindowSeparator",
    "Grouping",
    "GroupingHover",
    "GroupingSelect",
    "Border",
    "BorderFocus",
    "BorderSelect",
    nullptr,
    "Footer",
    nullptr,
    nullptr,
    "TitleHeader",
    "Text",
    "TextDisable",
    "TextSelect",
    "ButtonBody",
    "ButtonBodyHover",
    "ButtonBodyPress",
    "ButtonBodyDisable",
    "ButtonBodySelect",
    "SliderCursor",
    "TrackBarRange",
    "ZoomGauge",
    "ZoomGaugeHover",
    "ZoomGaugeOff",
    "ZoomGaugeOffHover",
    "Layer",
    "LayerHeader",
    "LayerHover",
    "LayerDisable",
    "LayerRange",
    "LayerRangeFrame",
    nullptr,
    "ObjectVideoSelect",
    nullptr,
    "ObjectVideoFilterSelect",
    nullptr,
    "ObjectAudioSelect",
    nullptr,
    "ObjectAudioFilterSelect",
    nullptr,
    "ObjectControlSelect",
    nullptr,
    nullptr,
    "ClippingObjectMask",
    "ObjectHover",
    "ObjectSection",
    nullptr,
    nullptr,
    "FrameRangeSelect",
    "FrameRangeOutside",
    "FrameCursor",
    "FrameCursorWide",
    "PlayerCursor",
    "GuideLine",
    "GridLine",
    "Anchor",
    "AnchorLine",
    "AnchorIn",
    "AnchorOut",
    "AnchorSelect",
    "AnchorHover",
    "AnchorEdge",
    "HandleX",
    "HandleY",
    "HandleZ",
    "HandleXHover",
    "HandleYHover",
    "HandleZHover",
    "OutsideDisplay",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
// Compares lengths only; two swapped keys would still compile and give both slots the wrong
// colour.
static_assert(std::size(PlainKeys) == WindowResourceSet::BrushCount);

// Indexed by BitmapSlot, and the ids do not ascend: MagnifierPlus, slot 7, takes 149 and Locked,
// slot 8, takes 144.
constexpr int ResourceIds[] = {136, 138, 137, 133, 134, 141, 142, 149, 144, 145, 147,
                               148, 152, 153, 150, 151, 154, 155, 156, 157, 159, 160};
static_assert(std::size(ResourceIds) == WindowResourceSet::BitmapCount);

BrushRule ruleOf(BrushSlot slot) {
    // The special rules are searched first; only a slot without one falls through to its plain
    // key, with index 0.
    for (const BrushRule& rule : SpecialRules) {
        if (rule.slot == slot)
            return rule;
    }
    const char* key = PlainKeys[static_cast<size_t>(slot)];
    assert(key);
    return {slot, key, Kind::Solid};
}

} // namespace

WindowResourceSet::WindowResourceSet(Media::RenderTarget& target) {
    // A function-local static, so the registration runs once however many windows build a set.
    [[maybe_unused]] static const int iconsRegistered = qInitResources_window_icons();
    for (size_t i = 0; i < BrushCount; ++i) {
        const BrushRule rule = ruleOf(static_cast<BrushSlot>(i));
        Media::RenderTarget* on = &target;
        switch (rule.kind) {
        case Kind::Solid:
        case Kind::Listed:
            // The function runs long after this loop, so it takes its own copy of the rule and the
            // target's address instead of references to locals.
            brushes[i] = Media::ComResource<Media::SolidColorBrush>(
                [on, rule](auto& brush) { brush = Resource::ColorBrush::create(*on, rule.key, rule.index); });
            break;
        case Kind::HalfAlpha:
            brushes[i] = Media::ComResource<Media::SolidColorBrush>([on, rule](auto& brush) {
                Canvas::Color color =
                    std::get<Canvas::Color>(Resource::ColorBrush::create(*on, rule.key)->brush);
                // Works on a copy of the colour: an alpha of 0.8 gives 0.4 here, while the Border
                // slot keeps its full value.
                color.a *= 0.5f;
                brush = Resource::ColorBrush::create(*on, color);
            });
            break;
        case Kind::Gradient:
            // Assigning this type switches the variant from its default solid alternative, which
            // is what gradient() later checks for.
            brushes[i] = Media::ComResource<Media::LinearGradientBrush>([on, rule](auto& brush) {
                brush = Resource::GradientBrush::createFromSetting(*on, rule.key);
            });
            break;
        case Kind::Fade:
            brushes[i] = Media::ComResource<Media::LinearGradientBrush>([on, rule](auto& brush) {
                brush = Resource::GradientBrush::createFromSetting(*on, rule.key, 0.0f);
            });
            break;
        }
    }
    for (size_t i = 0; i < BitmapCount; ++i) {
        const int id = ResourceIds[i];
        bitmaps[i] = Media::ComResource<Media::Bitmap>(
            [id](auto& bitmap) { bitmap = Media::ImageService::Get().loadFromResource(id); });
    }
}

WindowResourceSet::~WindowResourceSet() {
    for (auto& bitmap : bitmaps)
        bitmap = {};
    // The test reads i before lowering it, so the body sees BrushCount - 1 down to 0 and the
    // unsigned index never wraps inside it.
    for (size_t i = BrushCount; i-- > 0;)
        brushes[i] = {};
}

Media::Brush& WindowResourceSet::brush(BrushSlot slot) {
    // The return type is spelled out so that both alternatives give the same base reference. The
    // slot must be below Count, as the array index is not checked.
    return std::visit([](auto& holder) -> Media::Brush& { return *holder.createResource(); },
                      brushes[static_cast<size_t>(slot)]);
}

Media::LinearGradientBrush& WindowResourceSet::gradient(BrushSlot slot) {
    // Yields null for a solid slot: ObjectAudioFade passes the assert, Text does not.
    auto* holder =
        std::get_if<Media::ComResource<Media::LinearGradientBrush>>(&brushes[static_cast<size_t>(slot)]);
    assert(holder);
    return *holder->createResource();
}

Media::Bitmap& WindowResourceSet::bitmap(BitmapSlot slot) {
    return *bitmaps[static_cast<size_t>(slot)].createResource();
}

bool WindowResourceSet::isMade(BrushSlot slot) const {
    // Only looks at the holder, so asking does not make the brush.
    return std::visit([](const auto& holder) { return holder.resource != nullptr; },
                      brushes[static_cast<size_t>(slot)]);
}

int WindowResourceSet::resourceId(BitmapSlot slot) {
    return ResourceIds[static_cast<size_t>(slot)];
}

} // namespace Window
