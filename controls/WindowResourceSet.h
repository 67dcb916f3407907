#pragma once

#include "media/ComResource.h"
#include "media/Direct2DService.h"

#include <array>
#include <cstddef>
#include <variant>

namespace Media {
class RenderTarget;
}

namespace Window {

// The brushes of a window in slot order, each named after the [Color] key of style.conf it reads.
enum class BrushSlot : int {
    Background,
    WindowBorder,
    WindowSeparator,
    Grouping,
    GroupingHover,
    GroupingSelect,
    Border,
    BorderFocus,
    BorderSelect,
    BorderHalf,
    Footer,
    FooterProgress0,
    FooterProgress1,
    TitleHeader,
    Text,
    TextDisable,
    TextSelect,
    ButtonBody,
    ButtonBodyHover,
    ButtonBodyPress,
    ButtonBodyDisable,
    ButtonBodySelect,
    SliderCursor,
    TrackBarRange,
    ZoomGauge,
    ZoomGaugeHover,
    ZoomGaugeOff,
    ZoomGaugeOffHover,
    Layer,
    LayerHeader,
    LayerHover,
    LayerDisable,
    LayerRange,
    LayerRangeFrame,
    ObjectVideo,
    ObjectVideoSelect,
    ObjectVideoFilter,
    ObjectVideoFilterSelect,
    ObjectAudio,
    ObjectAudioSelect,
    ObjectAudioFilter,
    ObjectAudioFilterSelect,
    ObjectControl,
    ObjectControlSelect,
    ObjectAudioFade,
    ClippingObjectFade,
    ClippingObjectMask,
    ObjectHover,
    ObjectSection,
    ObjectWaveform0,
    ObjectWaveform1,
    FrameRangeSelect,
    FrameRangeOutside,
    FrameCursor,
    FrameCursorWide,
    PlayerCursor,
    GuideLine,
    GridLine,
    Anchor,
    AnchorLine,
    AnchorIn,
    AnchorOut,
    AnchorSelect,
    AnchorHover,
    AnchorEdge,
    HandleX,
    HandleY,
    HandleZ,
    HandleXHover,
    HandleYHover,
    HandleZHover,
    OutsideDisplay,
    LevelMeterRed0,
    LevelMeterRed1,
    LevelMeterYellow0,
    LevelMeterYellow1,
    LevelMeterGreen0,
    LevelMeterGreen1,
    Count
};

// The icons of a window in slot order; pairs that controls switch between by state sit side by side.
enum class BitmapSlot : int {
    CameraGreen,
    CameraOn,
    CameraOff,
    ArrowUpToBar,
    ArrowDownToBar,
    CirclingArrows,
    Loudspeaker,
    MagnifierPlus,
    Locked,
    Unlocked,
    ClippingOn,
    ClippingOff,
    LinkOn,
    LinkOff,
    FilmStrip,
    Picture,
    Gear,
    Sparkles,
    LetterT,
    Eyedropper,
    Clock,
    ColourCircles,
    Count
};

// The style brushes and icons of one top-level window, made on the window's render target the first time
// they are asked for and kept while the window lives. A brush whose colour is missing or malformed fails
// when first used, and is tried again at the next use. UI thread only.
class WindowResourceSet {
public:
    static constexpr size_t BrushCount = static_cast<size_t>(BrushSlot::Count);
    static constexpr size_t BitmapCount = static_cast<size_t>(BitmapSlot::Count);

    explicit WindowResourceSet(Media::RenderTarget& target);
    ~WindowResourceSet();
    WindowResourceSet(const WindowResourceSet&) = delete;
    WindowResourceSet& operator=(const WindowResourceSet&) = delete;

    Media::Brush& brush(BrushSlot slot);
    // For the slots that hold gradients; the painter sets the two points before filling.
    Media::LinearGradientBrush& gradient(BrushSlot slot);
    Media::Bitmap& bitmap(BitmapSlot slot);
    bool isMade(BrushSlot slot) const;

    // The program resource id that a slot's picture is stored under.
    static int resourceId(BitmapSlot slot);

private:
    using Holder = std::variant<Media::ComResource<Media::SolidColorBrush>,
                                Media::ComResource<Media::LinearGradientBrush>>;

    std::array<Holder, BrushCount> brushes;
    std::array<Media::ComResource<Media::Bitmap>, BitmapCount> bitmaps;
};

} // namespace Window
