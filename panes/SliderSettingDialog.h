#pragma once

#include "controls/Dialog.h"

namespace Component {

class SettingOptions;

// Edits the slider movement basis and sensitivity of the pane's options; they change only when the
// dialog is decided. UI thread only.
class SliderSettingDialog : public Dialog::DialogTemplate {
public:
    explicit SliderSettingDialog(SettingOptions& options);

    // Runs the dialog; true when decided, and then both values are stored.
    bool show();

private:
    SettingOptions& options_;
    Dialog::DialogItemListBox* moveMode_;
    Dialog::DialogItemInteger* moveRatio_;
};

} // namespace Component
