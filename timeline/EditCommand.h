#pragma once

#include "timeline/MenuItem.h"
#include "timeline/Object.h"

namespace Effect {
class EffectBase;
class EffectDefine;
class EffectItemNumberGroup;
} // namespace Effect

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Edit {

class EditService;
class UpdateSection;

// The user's edit commands on the current scene. Each works out its targets, does nothing when there are
// none, logs one INFO line, and makes its change inside one edit update scope as one undo step.
// UI thread only, never inside an update scope.
namespace EditCommand {

// The selection (those of its objects still in the scene) when it holds an object, else the focus object
// when it is on a layer, else nothing.
std::vector<ObjectHandle> editTargets(const Scene& scene);

// Alias files. A failing load posts an error; what its scope recorded so far stays one undo step.
// An effect alias becomes a new object; an object alias moves to the first free place at the frame; a list
// alias is pasted with its top layer at `layer`, its first object focused.
void loadObjectAlias(const std::u16string& path, int32_t layer, int32_t frame);
// Adds the file's effects, filters right behind `target` when given; replace removes `target`.
void loadEffectAlias(const ObjectHandle& object, const std::u16string& path, Effect::EffectBase* target,
                     bool replace);
// Ask for a name and a menu label, write %Alias%/<name>.object or .effect, and list the aliases anew.
void saveObjectAlias();
// The setting pane's object: its flags and effects, without frames.
void saveFocusObjectAlias(const ObjectHandle& object);
void saveEffectAlias(const Effect::EffectBase& effect);

void deleteObject();
void splitObject(int32_t frame);
void copyObject();
// At the pointer when it is over the timeline's object area, else below the copied layers.
void pasteObject();
void pasteObject(int32_t layer, int32_t frame);
void duplicateObject();
bool canSeparateAudio();
void separateAudioObject();

// Called on a new object inside the creating command's scope, before its creation is recorded.
using CreateCallback = std::function<void(const ObjectHandle& object, UpdateSection& scope)>;

// At the first free frame of the layer at or after `frame`, cut short before the next object.
void createObject(std::u16string_view effectName, int32_t layer, int32_t frame,
                  const CreateCallback& callback = nullptr);
// A new scene named, sized and timed after a dropped file, holding one object that plays it. False, with
// an error posted, when no input takes the file; false when the scene dialog is cancelled.
bool createObjectFromFile(const std::u16string& path);
// Adds an effect of the definition to the object as one undo step, a filter right behind `target` when
// given; with replace `target` goes.
void setEffect(const Effect::EffectDefine& define, const ObjectHandle& object, Effect::EffectBase* target,
               bool replace);
void createSection(const ObjectHandle& object, int32_t frame);
void createSection(int32_t frame);
// Point `point` of the object, 1 to its number of section points.
void deleteSection(const ObjectHandle& object, int32_t point);
// The point standing exactly at the frame, on every target that has one.
void deleteSection(int32_t frame);
// Whether the section commands at a frame would change any target (the preview menu's entries).
bool canCreateSection(int32_t frame);
bool canDeleteSection(int32_t frame);
void changeObjectLength();
// Section `section`, 0 to the object's number of section points.
void changeSectionLength(const ObjectHandle& object, int32_t section);
void setGroup();
void clearGroup();

// Copies the targets to the clipboard and deletes them, or cuts the selected frame range out of them when
// the scene has one; closing the gap moves what follows on their layers left over the removed frames.
void cutObject(bool closeGap);
void cutRangeObject(bool closeGap);
// Keeps only the selected frame range of each target, at the target's own start.
void trimObject();
void removeObjectLeftGap();
// Moves every object that starts at or after the frame right by a length the user enters.
void insertNullFrame(int32_t frame);

// Whether cutObject would change anything.
bool canCutObject();

// Switches the object on or off, or every edit target when the control key is held on one of them.
void toggleEnableObject(const ObjectHandle& object, bool enable);
// A filter object is switched as a whole, any other object through its first effect.
void setEnableObject(const std::vector<ObjectHandle>& objects, bool enable);
void toggleLockObject(const ObjectHandle& object, bool lock);
void setLockObject(const std::vector<ObjectHandle>& objects, bool lock);

// Gives the item, or every member of its number group while that is grouped, the movement parameters.
void setMovementSettings(const ObjectHandle& object, Effect::EffectItemNumber& item,
                         const std::vector<double>& params);
// Asks for the first movement parameter of the item.
void inputMovementSettings(const ObjectHandle& object, Effect::EffectItemNumber& item);
// Switching the grouping on gives the item's partners its movement.
void toggleMovementGroup(const ObjectHandle& object, Effect::EffectItemNumberGroup& group,
                         Effect::EffectItemNumber& item);

// Cursor moves: to a time the user enters, and to the focus object's next or previous section point.
void moveFrameToTime();
void moveNextSection();
void movePrevSection();

// The preview's view switches; no undo step.
void setGridXY(bool enable);
void setCameraGrid(bool enable);
void setCameraFreeView(bool enable);
void setVisibleClippingObjectView(bool enable);

// The clipboard entries (cut, copy, paste, delete, duplicate) and the group entries of the object menus.
void insertClipboardMenu(EditService& service, MenuItems& menu);
void insertGroupMenu(EditService& service, MenuItems& menu);

// Gives the selected control objects the layer ranges that reach the bottom-most selected layer.
bool canAdjustTargetLayerRange();
void adjustTargetLayerRange();

} // namespace EditCommand
} // namespace Edit
