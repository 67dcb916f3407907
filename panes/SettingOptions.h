#pragma once

#include "core/Config.h"
#include "core/IniFile.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Component {

// How the object setting pane shows sections: the values of "SectionViewMode".
enum SectionViewMode : int32_t { kSectionHidden = 0, kSectionBetweenPoints = 1, kSectionShown = 2 };

// The object setting pane's options, the settings file's group "Setting": the pane toggles them, the
// number rows, the slider inputs and the preview anchors read them. Loaded when made and stored when
// gone; store() writes them at once, because the slider inputs read the settings file at every use.
// UI thread only.
class SettingOptions {
public:
    SettingOptions();
    SettingOptions(const SettingOptions&) = delete;
    SettingOptions& operator=(const SettingOptions&) = delete;

    void store();

    int32_t sectionViewMode = kSectionShown;
    int32_t slideMouseHidden = 0;
    int32_t sliderButtonHidden = 0;
    int32_t sliderCursorHidden = 0;
    int32_t sliderMoveMode = 1;
    int32_t sliderMoveRatio = 100; // 1 to 1000
    int32_t displayPositionByFrame = 0;
    int32_t sliderDirectMove = 0;

private:
    using Int = System::Config::Int;

    System::Config group{"Setting"};
    Int sectionViewModeParameter{group, "SectionViewMode", &sectionViewMode, kSectionShown};
    Int slideMouseHiddenParameter{group, "SlideMouseHidden", &slideMouseHidden, 0};
    Int sliderButtonHiddenParameter{group, "SliderButtonHidden", &sliderButtonHidden, 0};
    Int sliderCursorHiddenParameter{group, "SliderCursorHidden", &sliderCursorHidden, 0};
    Int sliderMoveModeParameter{group, "SliderMoveMode", &sliderMoveMode, 1};
    Int sliderMoveRatioParameter{group, "SliderMoveRatio", &sliderMoveRatio, 100};
    Int displayPositionByFrameParameter{group, "DisplayPositionByFrame", &displayPositionByFrame, 0};
    Int sliderDirectMoveParameter{group, "SliderDirectMove", &sliderDirectMove, 0};
    std::shared_ptr<System::IniFile> document;
    std::optional<System::Config::Binding> binding;
};

} // namespace Component
