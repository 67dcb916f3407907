/*
 * Keeps a pane's layout, its saved settings and its controls in step. The constructor loads the
 * layout, repairs it and only then registers the pane with the window service; the destructor
 * unregisters it and saves the layout. Changes to the layout go to the service through updateRect,
 * and setClientRect takes the resulting rectangle and refreshes the host's reference. Placing and
 * painting the controls are separate passes over a host's list.
 */
#include "controls/WindowClient.h"

#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"

#include <cassert>
#include <cmath>

namespace Window {

namespace {

constexpr uint32_t kClientDepth = 100;
constexpr int32_t kLastArea = 4;

ClientService& clientService() {
    auto* service = System::findService<ClientService>();
    assert(service && "panes need the window service");
    return *service;
}

} // namespace

// Each setting member holds a pointer into layout, so loading the group fills layout directly and
// saving reads what is there at the end. The defaults stand for settings with no saved value.
WindowClient::WindowClient(std::u16string title, const char* section, const DefaultLayout& defaults,
                           uint32_t flags)
    : WindowMouse(nullptr, &rect_, kClientDepth), owner_(&clientService()), rect_(kHiddenRect),
      title_(std::move(title)), flags_(flags),
      document_(Setting::getSettingDocument()), layout{defaults.left,  defaults.top,
                                                       defaults.right, defaults.bottom,
                                                       defaults.area,  defaults.visible ? 0 : 1},
      controls(*this, kClientDepth, &rect_, &rect_), group_(section),
      left_(group_, "left", &layout.left, defaults.left), top_(group_, "top", &layout.top, defaults.top),
      right_(group_, "right", &layout.right, defaults.right),
      bottom_(group_, "bottom", &layout.bottom, defaults.bottom),
      area_(group_, "area", &layout.area, defaults.area),
      hide_(group_, "hide", &layout.hide, defaults.visible ? 0 : 1),
      group2_(group_, "group", &layout.group, 0), floating_(group_, "floating", &layout.floating, 0),
      x_(group_, "x", &layout.x, 0), y_(group_, "y", &layout.y, 0), w_(group_, "w", &layout.w, 0),
      h_(group_, "h", &layout.h, 0), zoom_(group_, "zoom", &layout.zoom, 0), defaults_(defaults) {
    group_.load(*document_);
    // Must follow the load, whose values it checks, and precede addClient, so that the service
    // meets a usable layout.
    keepSaneLayout();
    owner_->addClient(*this);
    setWindow(owner_->hostWindow(*this));
}

WindowClient::~WindowClient() {
    owner_->removeClient(*this);
    group_.save(*document_);
}

void WindowClient::keepSaneLayout() {
    // A fraction that is no number, or an unknown area, would place the pane nowhere.
    for (auto [value, fallback] : {std::pair{&layout.left, defaults_.left},
                                   {&layout.top, defaults_.top},
                                   {&layout.right, defaults_.right},
                                   {&layout.bottom, defaults_.bottom}}) {
        // Catches infinities as well as NaN; each bad edge falls back alone and the other edges
        // keep their loaded values.
        if (!std::isfinite(*value))
            *value = fallback;
    }
    if (layout.area < 0 || layout.area > kLastArea)
        layout.area = defaults_.area;
    // A pane that is never detached would be stuck in a frame it cannot leave: docking it back rebuilds it,
    // which such a pane refuses.
    if (flags_ == 0)
        layout.floating = 0;
}

void WindowClient::onContextMenu(int32_t x, int32_t y) {
    owner_->showWindowMenu(*this);
}

void WindowClient::appendWindowMenu(PopupMenu& menu) {
    owner_->appendWindowItems(*this, menu);
}

std::u16string WindowClient::getTitle() {
    return Translate::isEnabled() ? Translate::translateText(title_) : title_;
}

void WindowClient::setShow(bool show) {
    // The setting is stored inverted: 1 means hidden.
    layout.hide = show ? 0 : 1;
    updateRect(false);
}

void WindowClient::updateRect(bool notify) {
    owner_->updateClientRect(*this, notify);
}

void WindowClient::setClientRect(const Rect& rect) {
    // Assigned in place because the mouse base and the control host were given the address of
    // rect_.
    rect_ = rect;
    controls.updateReference();
}

void WindowClient::layoutControls(ControlHost& host) {
    // Comes first, so that the controls are placed against the host's current rectangle.
    host.updateReference();
    // By index: a control's move may add controls to the same host.
    for (size_t i = 0; i < host.controls.size(); ++i) {
        host.controls[i]->updateRect();
        // Called after updateRect because a control may derive its inner geometry from the new
        // rectangle, as the track bar does.
        host.controls[i]->procMove();
    }
}

void WindowClient::paintControls(const ControlHost& host) {
    // Paints in list order, so a later control covers an earlier one where they overlap. Unlike
    // the loop above, this one holds iterators, so procPaint must not add controls to the host or
    // remove them.
    for (WindowControl* control : host.controls)
        control->procPaint();
}

} // namespace Window
