#pragma once

#include "core/EventService.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Edit {
class EditService;
}

namespace Component {

// Where the status texts go: the main window's bottom strip and its title. The window service provides
// it. UI thread only.
class StatusOutput {
public:
    virtual ~StatusOutput() = default;
    virtual void setStatusText(const std::u16string& left, const std::u16string& right) = 0;
    virtual const std::u16string& windowTitle() const = 0;
    virtual void setWindowTitle(const std::u16string& title) = 0;
};

// The project file's name after the last folder separator, '\' or '/'.
std::u16string_view fileNameOf(std::u16string_view path);

// Fills the status strip's templates (style [Format] FooterLeft and FooterRight) with the names, sizes,
// rates and times of the project and scene, and keeps the window title equal to the project file's name.
// UI thread only.
class StatusComponent : public Event::EventInstance {
public:
    static constexpr size_t TextLimit = 15; // the time and scene texts are cut to this many characters
    static constexpr const char16_t* ProductName = u"Zelto Sablo2";

    StatusComponent(Edit::EditService& edit, StatusOutput& output);

    // The current text of a variable; empty, with a warning, for a name it does not know.
    std::u16string expandStatusVariable(std::u16string_view name) const;

    const std::u16string& leftText() const { return left_; }
    const std::u16string& rightText() const { return right_; }

private:
    void onSceneSwitched();
    void onCursorOrObjects(int32_t frame);
    void updateSceneText();
    void updateTimeText();
    void updateFooter();
    void updateWindowTitle();

    Edit::EditService& edit_;
    StatusOutput& output_;
    int32_t lastFrame_ = 0;
    int32_t lastEnd_ = 0;
    std::u16string leftTemplate_;
    std::u16string rightTemplate_;
    std::u16string left_;
    std::u16string right_;
    std::u16string currentTime_;
    std::u16string totalTime_;
    std::u16string currentFrame_;
    std::u16string totalFrame_;
    std::u16string projectName_;
    std::u16string sceneName_;
    std::u16string resolution_;
    std::u16string frameRate_;
    std::u16string samplingRate_;
};

} // namespace Component
