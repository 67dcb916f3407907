#include "DrivenCommands.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <cstdlib>
#include <string>

// Edits made while scripts render, for tests that time the editor's answer:
//   script-focus <layer>   focuses the first object of the layer (a click on it), as one edit
//   script-undo            the undo of the edit menu
namespace TestSupport {

namespace {

const DrivenCommands::Add scriptCommands[] = {
    {"script-focus",
     [](const std::string& arguments) {
         Edit::EditService& edit = *Edit::EditService::instance();
         const Edit::LayerSlot& layer = edit.currentScene()->getLayer(std::atoi(arguments.c_str()));
         if (layer.objects.empty())
             return;
         Edit::UpdateSection scope(edit);
         edit.setFocusObject(layer.objects.front());
         scope.notifyFocus = true;
     }},
    {"script-undo", [](const std::string&) { Undo::UndoService::instance()->undo(); }},
};

} // namespace

} // namespace TestSupport
