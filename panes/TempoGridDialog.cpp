#include "panes/TempoGridDialog.h"

#include "controls/DialogItems.h"

#include <charconv>
#include <cstdlib>

namespace Component {

namespace {

// The float's shortest decimal as a double, so that the edit shows 0.1 and not the float's exact value.
double shownValue(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text) - 1, value).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

GridTempoDialog::GridTempoDialog(const TempoGridValues& values)
    : DialogTemplate(u"グリッド(BPM)の設定"),
      tempo_(addNumber(u"テンポ", shownValue(values.beatsPerMinute), 1.0, 1000.0)),
      beats_(addInteger(u"拍子", values.beatsPerBar, 0, 100)),
      offset_(addNumber(u"基準時間", shownValue(values.offsetSeconds), -3600.0, 3600.0)) {
}

TempoGridValues GridTempoDialog::values() const {
    return {float(tempo_->value), beats_->value, float(offset_->value)};
}

bool TempoGridDialogService::editTempoGrid(TempoGridValues& values) {
    GridTempoDialog dialog(values);
    if (!dialog.create(0))
        return false;
    values = dialog.values();
    return true;
}

} // namespace Component
