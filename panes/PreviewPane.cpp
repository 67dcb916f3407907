/*
 * Keeps the preview in step with the edited scene while the UI thread never waits for a render.
 * Editing events lead to requestFrame, which asks the renderer for a picture and, depending on a
 * setting, for audio. The static deliveries run on the render threads, store their results in
 * Shared under locks and post a command; onVideoRendered and onAudioRendered then pick the results
 * up on the UI thread. While the scene plays, picture and levels come from the playback object
 * instead.
 */
#include "panes/PreviewPane.h"

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/TextFormat.h"
#include "panes/LevelMeter.h"
#include "panes/PlayerBar.h"
#include "panes/PreviewDrop.h"
#include "panes/PreviewMenu.h"
#include "render/AnchorList.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditService.h"

#include <array>
#include <cassert>
#include <utility>

namespace Component {

namespace {

const Window::DefaultLayout kDefaultLayout{0.2f, 0.0f, 0.8f, 0.7f, 4, true};
constexpr int32_t kCursorHeight = 20;

int32_t layoutValue(const char* key) {
    const auto* settings = Setting::SettingService::instance();
    assert(settings && "the pane reads its sizes from the style");
    return settings->styleConf.findSection("Layout").findValue(key).toInt();
}

Edit::EditService& editService() {
    auto* edit = Edit::EditService::instance();
    assert(edit && "the preview shows the edited scene");
    return *edit;
}

std::shared_ptr<Anchor::AnchorItem> gridLine(Anchor::Point2 from, Anchor::Point2 to) {
    auto line = std::make_shared<Anchor::AnchorItem>();
    line->kind = Anchor::kKindGridLine;
    line->flags = Anchor::kFlagSnapMoving;
    line->points = {from, to};
    return line;
}

// Lines k * step / half for k = 0, 1, ... up to the edge, each with its mirror; none for a step below 8.
void addRegularLines(AnchorItems& lines, int32_t step, float half, bool vertical) {
    // This also guards the loop below: with a step of 0 the position would stay 0 and never pass
    // the edge.
    if (step < 8)
        return;
    for (int32_t k = 0;; ++k) {
        // For a frame 1920 wide, half is 960: a step of 100 gives 0.9375 at k = 9 and 1.04 at k =
        // 10, which stops, so 19 lines result.
        const float at = float(k) * float(step) / half;
        // Written as a negation so that NaN also ends the loop: a frame of width 0 gives 0 / 0 at
        // k = 0.
        if (!(at <= 1.0f))
            return;
        const auto add = [&](float p) {
            lines.push_back(vertical ? gridLine({p, -1.0f}, {p, 1.0f}) : gridLine({1.0f, p}, {-1.0f, p}));
        };
        add(at);
        if (k != 0)
            add(-at);
    }
}

// A positive value counts from the left (top) edge, a negative one from the right (bottom) edge.
float customLine(int32_t value, float half) {
    // With half = 960, 100 gives -0.896 and -100 gives 0.896; 0 lies on the left edge at -1.
    return value >= 0 ? float(value) / half - 1.0f : float(value) / half + 1.0f;
}

} // namespace

AnchorItems makeGridAnchors(const PreviewGrid& grid, uint32_t frameWidth, uint32_t frameHeight) {
    AnchorItems lines;
    if (!grid.shown)
        return lines;
    const float hw = float(frameWidth) * 0.5f, hh = float(frameHeight) * 0.5f;
    addRegularLines(lines, grid.width, hw, true);
    addRegularLines(lines, grid.height, hh, false);
    for (const int32_t value : grid.x) {
        const float x = customLine(value, hw);
        if (x >= -1.0f && x <= 1.0f)
            lines.push_back(gridLine({x, 1.0f}, {x, -1.0f}));
    }
    for (const int32_t value : grid.y) {
        // customLine grows downwards while y points up, hence the sign: 100 on a height of 1080
        // gives -0.815, which becomes 0.815, near the top.
        const float y = -customLine(value, hh);
        if (y >= -1.0f && y <= 1.0f)
            lines.push_back(gridLine({1.0f, y}, {-1.0f, y}));
    }
    return lines;
}

PreviewEditComponent::PreviewEditComponent(PreviewRenderer& renderer, PreviewPlayback* playback,
                                           Resource::TextFormatList& formats)
    : WindowClientRenderTarget(u"プレビュー編集", "Window.preview", kDefaultLayout, 0), renderer_(renderer),
      playback_(playback), shared_(std::make_shared<Shared>()), document_(Setting::getSettingDocument()),
      zoomBinding_(zoomGroup_, *document_), playerControlHeight_(layoutValue("PlayerControlHeight")),
      levelMeterWidth_(layoutValue("LevelMeterWidth")) {
    shared_->events = &events_.eventService();
    receivesWheel = true;
    acceptsFiles = true;
    receivesContextMenu = true;
    view_ = std::make_unique<PreviewControl>(controls, 0, 0, -levelMeterWidth_, -playerControlHeight_,
                                             displayZoom_);
    const LevelMeterThresholds thresholds{playerSetting("LevelMeterThresholdRed", -3),
                                          playerSetting("LevelMeterThresholdYellow", -20)};
    meter_ = std::make_unique<LevelMeterControl>(controls, -levelMeterWidth_, 0, 0, -playerControlHeight_,
                                                 formats[Resource::TextFormatList::LevelMeter], editService(),
                                                 thresholds);
    playerBar_ =
        std::make_unique<PlayerNavigateControl>(controls, playerControlHeight_, editService(), formats);
    playerBar_->zoomButton().view = view_.get();
    shared_->shrink = view_->shrinkSize();
    if (playback_) {
        // The preparer runs on the render thread, so it captures the shared shrink size and not
        // the pane; load reads the size current at each frame.
        playback_->setFramePreparer([shrink = view_->shrinkSize()](const Media::ImageBuffer& image) {
            return std::shared_ptr<const void>(prepareFrame(image, shrink->load()));
        });
    }
    // Last, because the listeners use view_ and shared_, which must be complete when an event
    // arrives.
    addListeners();
}

// Takes back the preparer set in the constructor, so the playback object must still be alive when
// the pane goes.
PreviewEditComponent::~PreviewEditComponent() {
    if (playback_)
        playback_->setFramePreparer({});
}

// A frame event carries the frame to ask for; the other editing events ask for the cursor frame
// again. A change of selection just repaints the view, without a new render.
void PreviewEditComponent::addListeners() {
    Event::EventService& events = events_.eventService();
    const void* owner = events_.listenerOwner();
    events.frameListeners.add(owner, [this](int frame) { requestFrame(frame); });
    events.objectUpdatedListeners.add(owner, [this](const auto&) { requestFrame(cursorFrame()); });
    events.sceneListeners.add(owner, [this](int) { requestFrame(cursorFrame()); });
    events.focusObjectListeners.add(owner, [this](const auto&) { requestFrame(cursorFrame()); });
    events.sectionListeners.add(owner, [this](int) { requestFrame(cursorFrame()); });
    events.selectionListeners.add(owner, [this] { view_->procPaint(); });
    events.videoRenderedListeners.add(
        owner, [this](Render::RenderTaskType kind, int frame) { onVideoRendered(kind, frame); });
    events.audioRenderedListeners.add(owner,
                                      [this](Render::RenderTaskType kind, int) { onAudioRendered(kind); });
    events.playStateListeners.add(owner, [this](bool playing) { onPlayState(playing); });
}

int32_t PreviewEditComponent::cursorFrame() const {
    return editService().currentScene()->cursorFrame;
}

// Copies the grid values, lists included, so that later edits to the scene don't reach a request
// under way. A hidden grid skips the copying, as makeGridAnchors returns no lines for it.
PreviewGrid PreviewEditComponent::gridSnapshot() const {
    const Edit::Scene& scene = *editService().currentScene();
    PreviewGrid grid;
    grid.shown = renderer_.gridShown();
    if (!grid.shown)
        return grid;
    grid.width = scene.gridWidth;
    grid.height = scene.gridHeight;
    grid.x = scene.gridX;
    grid.y = scene.gridY;
    return grid;
}

void PreviewEditComponent::requestFrame(int32_t frame) {
    // Requests are dropped here, not queued; setShow asks again when a hidden pane appears.
    if (editService().currentScene()->playing || hidden())
        return;
    // The captures are evaluated now, on the UI thread. The delivery holds Shared and the grid but
    // not the pane, which may be gone by the time it runs.
    renderer_.requestEditFrame(
        frame, [shared = shared_, grid = gridSnapshot()](
                   int32_t rendered, std::shared_ptr<Media::ImageBuffer> image, Anchor::AnchorList& anchors) {
            onRenderVideo(*shared, grid, rendered, std::move(image), anchors);
        });
    if (levelsOnlyWhilePlaying())
        return;
    renderer_.requestEditAudio(frame, [shared = shared_](int32_t rendered, const Media::AudioBuffer& block) {
        onRenderAudio(*shared, rendered, block);
    });
}

// Reads one key through a temporary group: the parameter ties the key to the local value, so it
// must be declared before load fills that value. Nothing is cached between calls.
int32_t PreviewEditComponent::playerSetting(const char* key, int32_t defaultValue) const {
    System::Config group("Player");
    int32_t value = defaultValue;
    System::Config::Int parameter(group, key, &value, defaultValue);
    group.load(*document_);
    return value;
}

void PreviewEditComponent::onRenderAudio(Shared& shared, int32_t frame, const Media::AudioBuffer& block) {
    const uint32_t count = block.channels() == 0 ? 0 : block.samples();
    std::array<SampleLevels, 2> measured;
    for (uint32_t channel = 0; channel < measured.size() && count > 0; ++channel)
        measured[channel] = measureSamples(block.getChannel(channel), count);
    {
        std::lock_guard lock(shared.levelMutex);
        for (size_t channel = 0; channel < measured.size(); ++channel)
            shared.levels.setChannel(channel, measured[channel].peak, measured[channel].rms);
    }
    // exchange returns the previous flag, so a block posts if no command is waiting; later blocks
    // overwrite the levels until onAudioRendered clears the flag.
    if (!shared.audioPosted.exchange(true))
        shared.events->postEventCommand(Event::EventCommandType::AudioRendered, frame);
}

LevelMeterValue PreviewEditComponent::levels() const {
    std::lock_guard lock(shared_->levelMutex);
    return shared_->levels;
}

void PreviewEditComponent::onAudioRendered(Render::RenderTaskType kind) {
    if (kind != Render::RenderTaskType::Edit)
        return;
    // Cleared before the early return, else a hidden pane would leave it set and no later block
    // could post, and before levels(), so that a block stored after the copy posts again.
    shared_->audioPosted.store(false);
    if (hidden() || levelsOnlyWhilePlaying())
        return;
    const LevelMeterValue copy = levels();
    if (auto* meter = System::findService<PreviewLevelMeter>())
        meter->showLevels(copy);
}

void PreviewEditComponent::onPlayState(bool playing) {
    if (!playing)
        resetLevels();
}

void PreviewEditComponent::resetLevels() {
    LevelMeterValue silent;
    {
        std::lock_guard lock(shared_->levelMutex);
        silent.frame = shared_->levels.frame;
        shared_->levels = silent;
    }
    if (auto* meter = System::findService<PreviewLevelMeter>())
        meter->showLevels(silent);
}

void PreviewEditComponent::onRenderVideo(Shared& shared, const PreviewGrid& grid, int32_t frame,
                                         std::shared_ptr<Media::ImageBuffer> image,
                                         Anchor::AnchorList& anchors) {
    assert(image && "a delivered frame has its picture");
    AnchorItems lines = makeGridAnchors(grid, image->width, image->height);
    // Made here, so that the UI thread only swaps it in.
    std::shared_ptr<const PreparedFrame> prepared = prepareFrame(*image, shared.shrink->load());
    {
        // Picture and prepared form change together under one lock, so a reader holding it finds a
        // matching pair. The previous ones end up in the local pointers and are let go after the
        // lock.
        std::lock_guard lock(shared.frame.imageMutex);
        shared.frame.image.swap(image);
        shared.frame.prepared.swap(prepared);
    }
    AnchorItems items;
    // Swapping with an empty list takes the effects' anchors out; the grid lines are appended and
    // the second swap puts everything back.
    anchors.swapItems(items);
    items.insert(items.end(), lines.begin(), lines.end());
    anchors.swapItems(items);
    // The anchors nobody took come back to the worker's list, which drops them under the edit lock.
    shared.frame.anchors.offer(anchors);
    // If frames 10, 11 and 12 arrive before the UI thread runs, one command with number 10 is
    // posted, yet the view gets picture 12, because onVideoRendered ignores the number.
    if (!shared.videoPosted.exchange(true))
        shared.events->postEventCommand(Event::EventCommandType::VideoRendered, frame);
}

void PreviewEditComponent::onVideoRendered(Render::RenderTaskType kind, int32_t frame) {
    if (kind == Render::RenderTaskType::Edit) {
        // Cleared before the picture is taken: a frame rendered from now on posts again.
        shared_->videoPosted.store(false);
        if (!hidden())
            view_->updateFrame(shared_->frame);
        return;
    }
    // A playback command may still arrive after the scene has stopped; it is dropped so that it
    // doesn't cover the edit picture.
    if (kind != Render::RenderTaskType::Playback || hidden() || !playback_ ||
        !editService().currentScene()->playing)
        return;
    auto prepared = std::static_pointer_cast<const PreparedFrame>(playback_->presentedPrepared());
    playback_->withPresentedImage([this, &prepared](const Media::ImageBuffer& image) {
        view_->showPlaybackFrame(image, std::move(prepared));
    });
    showPlaybackLevels();
}

void PreviewEditComponent::showPlaybackLevels() {
    // Every block up to the frame on screen was heard: the meter shows the newest of them.
    const LevelMeterValue value = playback_->levelsUpTo(editService().currentScene()->playFrame);
    if (auto* meter = System::findService<PreviewLevelMeter>())
        meter->showLevels(value);
}

// One frame per event whatever the size of delta: from frame 100, a positive delta goes to 99 and
// any other to 101.
void PreviewEditComponent::onMouseWheel(int32_t, int32_t, int32_t delta) {
    const int32_t cursor = cursorFrame();
    editService().setCurrentFrame(delta > 0 ? cursor - 1 : cursor + 1);
}

bool PreviewEditComponent::onDragOver(int32_t, int32_t, Window::DropRecord& drop) {
    if (drop.files.empty())
        return false;
    const char16_t* tip = previewDropTip(classifyPreviewDrop(drop.files));
    if (!tip)
        return false;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, tip, -1);
    return true;
}

bool PreviewEditComponent::onDrop(int32_t, int32_t, Window::DropRecord& drop) {
    if (drop.files.empty())
        return false;
    return dropOnPreview(drop.files);
}

void PreviewEditComponent::onContextMenu(int32_t x, int32_t y) {
    PreviewVideoControl& surface = view_->surface();
    if (auto* painter = System::findService<AnchorPainter>()) {
        Anchor::AnchorControl& anchors = painter->anchorControl();
        anchors.owner = static_cast<const Window::WindowMouse*>(&surface);
        // x and y count from the pane's corner and are moved to the surface's: with the pane at
        // 300 and the surface at 310, x = 50 becomes 40. This comes before buildPreviewMenu, so
        // the menu is built with the clicked object selected.
        selectAnchorObjectForMenu(anchors, x + rect().x - surface.rect().x, y + rect().y - surface.rect().y,
                                  mouseService().isKeyHeld(Platform::Ui::Key::Control));
    }
    Window::PopupMenu menu;
    buildPreviewMenu(menu, *this);
    appendWindowMenu(menu);
    menu.show();
}

void PreviewEditComponent::procPaint() {
    if (hidden())
        return;
    const Window::Rect& r = clientRect();
    auto scope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    view_->procPaint();
    if (meter_->shown())
        meter_->procPaint();
    playerBar_->procPaint();
}

void PreviewEditComponent::procMove() {
    // The level meter's column is kept only while the meter is shown; a hidden meter lies off the pane.
    const bool meterShown = playerSetting("VisibleLevelMeter", 1) != 0;
    // A column of 0 lets the view reach the right edge. The settings are read again on each
    // layout, so a change shows at the next one.
    const int32_t meterColumn = meterShown ? levelMeterWidth_ : 0;
    view_->setLayout(0, 0, -meterColumn, -playerControlHeight_);
    meter_->setThresholds(
        {playerSetting("LevelMeterThresholdRed", -3), playerSetting("LevelMeterThresholdYellow", -20)});
    if (meterShown)
        meter_->setLayout(-levelMeterWidth_, 0, 0, -playerControlHeight_);
    else
        meter_->setLayout(-1, -1, -1, -1);
    meter_->setShown(meterShown);
    layoutControls(controls);
}

void PreviewEditComponent::setShow(bool show) {
    // The base call comes first because requestFrame tests hidden(). Requests made while hidden
    // were dropped, so the cursor frame is asked for anew.
    WindowClient::setShow(show);
    requestFrame(cursorFrame());
}

void PreviewEditComponent::recreateClient() {
    if (!rebuild)
        throw System::Error::withNote(
            "System::Singleton<class Component::PreviewEditComponent>::recreateInstance",
            "singleton instance not created.");
    // The callback makes the pane anew and may destroy this one, so no member may be touched after
    // it.
    rebuild();
}

} // namespace Component
