/*
 * Builds a dialog from the current slider options and, once create succeeds, copies the chosen
 * index and ratio back and stores them.
 */
#include "panes/SliderSettingDialog.h"

#include "controls/DialogItems.h"
#include "panes/SettingOptions.h"

#include <algorithm>

namespace Component {

namespace {

constexpr int32_t kMinimumRatio = 1;
constexpr int32_t kMaximumRatio = 1000;

} // namespace

SliderSettingDialog::SliderSettingDialog(SettingOptions& options)
    : DialogTemplate(u"スライダーの移動量の設定"), options_(options) {
    // The list index is itself the stored mode, so the three strings below must keep the order of
    // the mode values; a mode outside 0 to 2 is clamped first.
    moveMode_ = addListBox(u"スライダーの移動量の基準", std::clamp(options.sliderMoveMode, 0, 2));
    moveMode_->addString(u"固定の移動量");
    moveMode_->addString(u"数値の範囲とスクリーンの幅");
    moveMode_->addString(u"数値の範囲とスライダーの幅");
    moveRatio_ = addInteger(u"スライダーの移動量の感度",
                            std::clamp(options.sliderMoveRatio, kMinimumRatio, kMaximumRatio), kMinimumRatio,
                            kMaximumRatio);
}

bool SliderSettingDialog::show() {
    if (!create(0))
        return false;
    options_.sliderMoveMode = moveMode_->index;
    options_.sliderMoveRatio = moveRatio_->value;
    options_.store();
    return true;
}

} // namespace Component
