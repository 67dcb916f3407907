#pragma once

#include "controls/Dialog.h"
#include "core/Provider.h"
#include "panes/EditComponent.h"

namespace Component {

// The tempo grid dialog that the timeline's options menu opens: the tempo, the beats per bar and the time
// of beat 0. Made by the start-up for the window service's lifetime. UI thread only.
class TempoGridDialogService final : public TempoGridDialog {
public:
    bool editTempoGrid(TempoGridValues& values) override;

private:
    System::Provider<TempoGridDialog> provider_{*this};
};

// The dialog itself, its items holding copies of the values given.
class GridTempoDialog : public Dialog::DialogTemplate {
public:
    explicit GridTempoDialog(const TempoGridValues& values);

    // The items' values; meaningful once the dialog was decided.
    TempoGridValues values() const;

private:
    Dialog::DialogItemNumber* tempo_;
    Dialog::DialogItemInteger* beats_;
    Dialog::DialogItemNumber* offset_;
};

} // namespace Component
