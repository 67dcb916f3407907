#pragma once

#include "core/IniFile.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"

#include <string>

namespace Edit {

class EditService;
class GroupNumberTable;
class Scene;

// Older object files (*.sbo): a header section "sablo", objects in sections 0, 1, ... with frames and
// layers counted from 1, and their effects in older form. Read in the ANSI code page. UI thread, inside
// an edit update scope.
namespace ProjectConvert {

// Imports a file as a new scene and makes it current; on failure the scene goes and an error box is
// posted. Opens its own update scope.
bool importSboScene(EditService& service, const std::u16string& path);
// Fills an empty scene. A header size or rate that is not positive fails the whole file; an object that
// fails is left out, and one message says so once.
void loadSceneFromSbo(Scene& scene, const std::u16string& path);
void loadSboHeader(Scene& scene, const System::IniFile::SectionRef& header, const std::u16string& title);
ObjectHandle loadObjectSboFile(Scene& scene, const System::IniFile& file, const std::string& section,
                               GroupNumberTable& groups, LayerObjectManager::Occupancy& taken);
void loadEffectSboFile(Object& object, const System::IniFile& file, const std::string& section);
// Makes `previous` run on through `object`, which must follow it directly on the same layer: a section
// point where `object` began, ending with the end values of `object`. False when it does not follow.
bool joinChain(const Object& object, Object& previous);
// The current effect name of an older effect section; built-in scripts map through effect.conf.
std::u16string convertEffectName(const System::IniFile::SectionRef& section);

} // namespace ProjectConvert
} // namespace Edit
