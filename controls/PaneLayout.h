#pragma once

#include "core/Config.h"

#include <array>
#include <cstdint>
#include <memory>

namespace System {
class IniFile;
}

namespace Window {

// Docking areas, in the order the layout pass shares the window among them.
enum DockArea : int32_t { AreaLeft = 0, AreaRight = 1, AreaTop = 2, AreaBottom = 3, AreaCentre = 4 };

// Fraction indices of a pane's rectangle.
enum Edge : int32_t { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };

constexpr int32_t GroupFlag = 10000; // added to a pane's group when it is grouped

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The layout a pane starts with when the settings file holds none.
struct DefaultLayout {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
    int32_t area = AreaCentre;
    bool visible = true;
};

// The layout fields of one pane, the pixel rectangle the layout pass gives it and the transient state of a
// separator drag. UI thread only.
class DockPane {
public:
    explicit DockPane(const DefaultLayout& defaults = {});
    virtual ~DockPane() = default;
    DockPane(const DockPane&) = delete;
    DockPane& operator=(const DockPane&) = delete;

    // Called when the pixel rectangle changed, or when the layout pass asks for it anyway.
    virtual void onLayoutMoved() {}

    bool shown() const { return hide == 0; }
    bool grouped() const { return group != 0; }

    std::array<float, 4> fractions; // left, top, right, bottom of the layout area
    int32_t area = AreaCentre;
    int32_t hide = 0;
    int32_t group = 0;
    int32_t floating = 0;
    int32_t frameX = 0; // the floating frame's place and size on the screen
    int32_t frameY = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t frameZoom = 0;

    PixelRect rect;
    PixelRect floatingClient;    // the client size of the floating frame while floating
    int32_t tabStripHeight = -1; // the group tab strip's height; -1 while the pane has none
    int32_t separatorEdge = -1;  // the edge lying on the dragged separator
    int32_t separatorFarEdge = -1;
};

// Binds a pane's layout fields to its section of the settings file ("Window.<name>"): loaded when built,
// stored when it goes. Values that would break the layout (non-finite fractions, an unknown area) keep the
// pane's defaults. UI thread only.
class PaneLayoutConfig {
public:
    PaneLayoutConfig(const char* section, DockPane& pane, const DefaultLayout& defaults,
                     System::IniFile& document);
    ~PaneLayoutConfig();
    PaneLayoutConfig(const PaneLayoutConfig&) = delete;
    PaneLayoutConfig& operator=(const PaneLayoutConfig&) = delete;

private:
    void keepUsableValues(const DefaultLayout& defaults);

    DockPane& pane;
    System::Config group;
    System::Config::Float left;
    System::Config::Float top;
    System::Config::Float right;
    System::Config::Float bottom;
    System::Config::Int area;
    System::Config::Int hide;
    System::Config::Int grouping;
    System::Config::Int floating;
    System::Config::Int x;
    System::Config::Int y;
    System::Config::Int w;
    System::Config::Int h;
    System::Config::Int zoom;
    std::unique_ptr<System::Config::Binding> binding;
};

} // namespace Window
