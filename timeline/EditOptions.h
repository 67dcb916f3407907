/*
 * Holds the edit options as plain fields that other code reads directly, and ties each field to a
 * key of one settings group. A parameter object per field carries the key, the field's address and
 * a default; the binding then connects the whole group to the settings document for as long as
 * this object lives. Without a document the fields simply keep their initial values. The members
 * must stay in the order values, group, parameters, binding, because construction runs down that
 * order and destruction runs back up it.
 */
#pragma once

#include "core/Config.h"

#include <cstdint>
#include <optional>
#include <string>

namespace System {
class IniFile;
}

namespace Edit {

// The "Edit" options of the settings file; the settings dialogs change them. UI thread only.
class EditOptions {
public:
    // Binds the group to the settings document when one is given: loaded now, stored when this goes.
    explicit EditOptions(System::IniFile* settings);
    // Not copyable: the parameters hold the addresses of this object's own fields, so copied
    // parameters would still read and write the fields of the source object.
    EditOptions(const EditOptions&) = delete;
    EditOptions& operator=(const EditOptions&) = delete;

    // A history limit as used: negative gives 0, above 100 gives 100.
    static int32_t clampFileMax(int32_t value);

    // Each initial value is repeated as the default of its parameter below, so the two must be
    // changed together. Switches are int32_t 0 or 1 because the Int parameters take an int32_t
    // address.
    int32_t editResume = 0;
    int32_t autoBackup = 1;
    int32_t autoBackupInterval = 5;
    int32_t autoBackupFileMax = 20;
    int32_t historyFileMax = 10;
    int32_t layerObjectMoveSnap = 1;
    int32_t anchorObjectMoveSnap = 1;
    int32_t singleClickFocusLayerObject = 1;
    int32_t singleClickFocusAnchorObject = 0;
    int32_t clickLayerObjectSelectGroup = 1;
    int32_t clickAnchorObjectSelectGroup = 1;
    int32_t displayObjectMovePoint = 1;
    int32_t displayObjectCenterAnchor = 0;
    int32_t mouseHoverHideOtherAnchor = 0;
    int32_t addSectionSplitByCursorFrame = 0;
    int32_t fixedMovieTimeRange = 0;
    int32_t moveFrameSelectRangeMode = 1;
    int32_t moveFrameFollowFocusObject = 0;
    // Kept as text, since a value may carry a suffix, as 5f does here beside the plain 1, 30 and
    // 60.
    std::u16string customMoveFrameA = u"5f";
    std::u16string customMoveFrameB = u"1";
    std::u16string customMoveFrameC = u"30";
    std::u16string customMoveFrameD = u"60";
    std::u16string outputCompleteSoundFile;
    int32_t altLeftClickToRightClick = 0;
    int32_t adjustSceneByDropFile = 0;

private:
    using Int = System::Config::Int;
    using String = System::Config::String;

    // Declared ahead of the parameters because each of them takes the group in its constructor.
    System::Config group{"Edit"};
    // The quoted name is the key in the settings file; renaming it would leave values stored under
    // the old key unread.
    Int editResumeParameter{group, "EditResume", &editResume, 0};
    Int autoBackupParameter{group, "AutoBackup", &autoBackup, 1};
    Int autoBackupIntervalParameter{group, "AutoBackupInterval", &autoBackupInterval, 5};
    Int autoBackupFileMaxParameter{group, "AutoBackupFileMax", &autoBackupFileMax, 20};
    Int historyFileMaxParameter{group, "HistoryFileMax", &historyFileMax, 10};
    Int layerObjectMoveSnapParameter{group, "LayerObjectMoveSnap", &layerObjectMoveSnap, 1};
    Int anchorObjectMoveSnapParameter{group, "AnchorObjectMoveSnap", &anchorObjectMoveSnap, 1};
    Int singleClickFocusLayerObjectParameter{group, "SingleClickFocusLayerObject",
                                             &singleClickFocusLayerObject, 1};
    Int singleClickFocusAnchorObjectParameter{group, "SingleClickFocusAnchorObject",
                                              &singleClickFocusAnchorObject, 0};
    Int clickLayerObjectSelectGroupParameter{group, "ClickLayerObjectSelectGroup",
                                             &clickLayerObjectSelectGroup, 1};
    Int clickAnchorObjectSelectGroupParameter{group, "ClickAnchorObjectSelectGroup",
                                              &clickAnchorObjectSelectGroup, 1};
    Int displayObjectMovePointParameter{group, "DisplayObjectMovePoint", &displayObjectMovePoint, 1};
    Int displayObjectCenterAnchorParameter{group, "DisplayObjectCenterAnchor", &displayObjectCenterAnchor, 0};
    Int mouseHoverHideOtherAnchorParameter{group, "MouseHoverHideOtherAnchor", &mouseHoverHideOtherAnchor, 0};
    Int addSectionSplitByCursorFrameParameter{group, "AddSectionSplitByCursorFrame",
                                              &addSectionSplitByCursorFrame, 0};
    Int fixedMovieTimeRangeParameter{group, "FixedMovieTimeRange", &fixedMovieTimeRange, 0};
    Int moveFrameSelectRangeModeParameter{group, "MoveFrameSelectRangeMode", &moveFrameSelectRangeMode, 1};
    Int moveFrameFollowFocusObjectParameter{group, "MoveFrameFollowFocusObject", &moveFrameFollowFocusObject,
                                            0};
    String customMoveFrameAParameter{group, "CustomMoveFrameA", &customMoveFrameA, u"5f"};
    String customMoveFrameBParameter{group, "CustomMoveFrameB", &customMoveFrameB, u"1"};
    String customMoveFrameCParameter{group, "CustomMoveFrameC", &customMoveFrameC, u"30"};
    String customMoveFrameDParameter{group, "CustomMoveFrameD", &customMoveFrameD, u"60"};
    String outputCompleteSoundFileParameter{group, "OutputCompleteSoundFile", &outputCompleteSoundFile, u""};
    Int altLeftClickToRightClickParameter{group, "AltLeftClickToRightClick", &altLeftClickToRightClick, 0};
    Int adjustSceneByDropFileParameter{group, "AdjustSceneByDropFile", &adjustSceneByDropFile, 0};
    // Has to stay the last member. It is filled in the constructor body, when the parameters
    // exist, and destroyed first, while the parameters and the strings they point at are still
    // alive to be stored.
    std::optional<System::Config::Binding> binding;
};

} // namespace Edit
