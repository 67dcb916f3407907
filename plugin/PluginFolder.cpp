/*
 * Lists the plug-in files of one extension, keeping those the module service confirms.
 */
#include "plugin/PluginFolder.h"

#include "core/File.h"
#include "plugin/ModuleService.h"

namespace Plugin {

std::vector<std::u16string> trustedPluginFiles(const char16_t* extension) {
    const std::u16string folder = u"%Plugin%";
    auto* modules = ModuleService::instance();
    std::vector<std::u16string> paths;
    for (System::File::FileEntry& entry : System::File::findFiles(folder + u"/*." + extension, &folder)) {
        // The name is moved into the result only after the check has read it.
        if (!modules || modules->confirmTrust(entry.name))
            paths.push_back(std::move(entry.name));
    }
    return paths;
}

} // namespace Plugin
