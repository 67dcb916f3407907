#pragma once

#include "timeline/Object.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {
class EffectBase;
}

// Alias files: a saved object, a saved list of objects, or saved effects, one file each in %Alias%. The
// readers are the layer object manager's and the object's (loadObjectAliasFile and the like); this holds
// the writers and the name the user gives. UI thread only.
namespace Edit::AliasFile {

// "%Alias%/" + name + "." + extension ("object" or "effect"), expanded.
std::u16string aliasPath(std::u16string_view name, std::u16string_view extension);

// One object: the section "Object", the frame list when asked for (the setting pane's alias has none),
// the flags and the effect sections.
void saveObjectAlias(const std::u16string& path, const Object& object, bool withFrameList);
// Several objects: one section per object, numbered from 0, with its layer and group.
void saveObjectListAlias(const std::u16string& path, const std::vector<ObjectHandle>& objects);
// One effect: the section Effect.0.
void saveEffectAlias(const std::u16string& path, const Effect::EffectBase& effect);

// The alias save dialog; the dialogs provide it.
class AliasDialog {
public:
    struct Answer {
        std::u16string name;
        std::u16string label;
    };
    virtual ~AliasDialog() = default;
    // The name and menu label of a new alias, asked under the title with `name` filled in, or nothing
    // when cancelled. `problem` is empty on the first ask and otherwise says why the last answer was
    // refused.
    virtual std::optional<Answer> askAlias(const std::u16string& title, const std::u16string& name,
                                           const std::vector<std::u16string>& labels,
                                           const std::u16string& problem) = 0;
};

// The dialog's answer with a name that is one file name; an unsafe name is asked again. Nothing when
// cancelled or when no dialog is there.
std::optional<AliasDialog::Answer> askAliasName(const std::u16string& title, const std::u16string& name,
                                                const std::vector<std::u16string>& labels);

} // namespace Edit::AliasFile
