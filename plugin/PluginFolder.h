#pragma once

#include <string>
#include <vector>

namespace Plugin {

// The files of the plug-in folder with that extension ("zei2") that the trust list lets load, in the
// folder's order; without a module service every file. UI thread, while the services start.
std::vector<std::u16string> trustedPluginFiles(const char16_t* extension);

} // namespace Plugin
