/*
 * Turns the project, scene and cursor state into short stored strings and expands the two footer
 * templates from them. A scene switch refreshes everything, while a cursor move or object update
 * refreshes the times and the footer, and only if the cursor frame or the scene's last frame has
 * changed. The strings have to be refreshed before updateFooter, because the expansion reads the
 * stored copies and not the scene. The edit service and the output are held by reference and must
 * outlive the component.
 */
#include "panes/StatusComponent.h"

#include "core/FileName.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "timeline/EditService.h"
#include "timeline/FrameRate.h"
#include "timeline/Scene.h"

#include <algorithm>

namespace Component {

namespace {

constexpr const char* ExpandPlace = "Component::StatusComponent::expandStatusVariable";

// Without the settings service or the key the template is empty, and so is that side of the strip.
std::u16string footerTemplate(const char* key) {
    Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings)
        return {};
    return settings->format.getValue(key).toStringOr(u"");
}

// The time and scene texts live in buffers of 16 characters.
std::u16string limited(std::u16string text) {
    if (text.size() > StatusComponent::TextLimit)
        text.resize(StatusComponent::TextLimit);
    return text;
}

std::u16string timeOf(int64_t frame, const Edit::Scene& scene) {
    // Frame 45 at rate 30 and scale 1 is 1.5 seconds. Raising both to at least 1 keeps a zero rate
    // from dividing by zero.
    const double seconds =
        static_cast<double>(frame) * std::max(scene.videoScale, 1) / std::max(scene.videoRate, 1);
    return limited(System::String::formatTimeCentiseconds(seconds));
}

std::u16string numberText(int64_t value) {
    return limited(System::toWideString(std::to_string(value)));
}

std::u16string expandedFileName(const std::u16string& projectPath) {
    // The expansion works in place, so it is done on a copy and the project's own path stays as it
    // is.
    std::u16string path = projectPath;
    System::FileName::expand(path);
    return std::u16string(fileNameOf(path));
}

} // namespace

std::u16string_view fileNameOf(std::u16string_view path) {
    const size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

StatusComponent::StatusComponent(Edit::EditService& edit, StatusOutput& output)
    : edit_(edit), output_(output), leftTemplate_(footerTemplate("FooterLeft")),
      rightTemplate_(footerTemplate("FooterRight")) {
    Event::EventService& events = eventService();
    events.sceneListeners.add(listenerOwner(), [this](int) { onSceneSwitched(); });
    events.frameListeners.add(listenerOwner(), [this](int frame) { onCursorOrObjects(frame); });
    // An object update can move the scene's last frame while the cursor stays, so it goes through
    // the same comparison with the current cursor frame.
    events.objectUpdatedListeners.add(listenerOwner(), [this](const std::shared_ptr<Edit::Object>&) {
        onCursorOrObjects(edit_.currentScene()->cursorFrame);
    });
}

void StatusComponent::onSceneSwitched() {
    // The pair the times show, so that a later cursor move to the same frame does not refresh them.
    lastFrame_ = edit_.currentScene()->cursorFrame;
    lastEnd_ = edit_.currentScene()->lastFrame;
    updateSceneText();
    updateTimeText();
    updateFooter();
    updateWindowTitle();
}

void StatusComponent::onCursorOrObjects(int32_t frame) {
    const int32_t end = edit_.currentScene()->lastFrame;
    if (frame == lastFrame_ && end == lastEnd_)
        return;
    lastFrame_ = frame;
    lastEnd_ = end;
    updateTimeText();
    updateFooter();
}

std::u16string StatusComponent::expandStatusVariable(std::u16string_view name) const {
    const std::pair<std::u16string_view, const std::u16string*> table[] = {
        {u"ProjectName", &projectName_}, {u"SceneName", &sceneName_},       {u"Resolution", &resolution_},
        {u"FrameRate", &frameRate_},     {u"SamplingRate", &samplingRate_}, {u"CurrentTime", &currentTime_},
        {u"TotalTime", &totalTime_},     {u"CurrentFrame", &currentFrame_}, {u"TotalFrame", &totalFrame_},
    };
    // Names must match exactly, including case. The table holds pointers, so only the text that is
    // found gets copied.
    for (const auto& [key, value] : table) {
        if (key == name)
            return *value;
    }
    System::Log::warn(ExpandPlace, "invalid footer text variable. {%s}", System::toUtf8String(name).c_str());
    return {};
}

void StatusComponent::updateSceneText() {
    const Edit::Scene& scene = *edit_.currentScene();
    std::u16string name = expandedFileName(edit_.project.path);
    // Only the last extension goes: "a.b.ext" becomes "a.b". The window title, by contrast, keeps
    // the extension.
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos)
        name.resize(dot);
    projectName_ = name;
    sceneName_ = edit_.getSceneName(scene.id);
    resolution_ =
        limited(System::toWideString(std::to_string(scene.width) + "x" + std::to_string(scene.height)));
    const Edit::FrameRate rate{scene.videoRate, scene.videoScale};
    frameRate_ = limited(System::toShortDecimalString(rate.getFps()) + u"fps");
    samplingRate_ = limited(System::toShortDecimalString(scene.audioRate / 1000.0) + u"khz");
}

void StatusComponent::updateTimeText() {
    const Edit::Scene& scene = *edit_.currentScene();
    currentTime_ = timeOf(scene.cursorFrame, scene);
    // lastFrame is the index of the last frame, so the length is one more: 299 at 30 frames a
    // second gives 300 frames and 10 seconds. The current time has no such offset, so cursor frame
    // 0 shows time 0 but frame number 1. Widening before the addition avoids overflow.
    totalTime_ = timeOf(int64_t{scene.lastFrame} + 1, scene);
    currentFrame_ = numberText(int64_t{scene.cursorFrame} + 1);
    totalFrame_ = numberText(int64_t{scene.lastFrame} + 1);
}

void StatusComponent::updateFooter() {
    auto expand = [this](std::u16string_view name) { return expandStatusVariable(name); };
    // Each refresh starts from the untouched template, because the replacement overwrites the
    // placeholders in the copy.
    left_ = leftTemplate_;
    System::String::replacePlaceholders(left_, expand);
    right_ = rightTemplate_;
    System::String::replacePlaceholders(right_, expand);
    output_.setStatusText(left_, right_);
}

void StatusComponent::updateWindowTitle() {
    std::u16string title = expandedFileName(edit_.project.path);
    // A project without a path has no file name, so the product name stands in for it.
    if (title.empty())
        title = ProductName;
    if (title == output_.windowTitle())
        return;
    output_.setWindowTitle(title);
}

} // namespace Component
