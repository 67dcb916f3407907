#pragma once

#include "core/Error.h"
#include "plugin/Module.h"
#include "plugin/PluginText.h"

#include <cstring>
#include <memory>
#include <string>

// What readers and writers of plug-ins make of their tables: a module with the table and its texts copied,
// holding the library it came from or the general plug-in that handed it over.
namespace Plugin {

// Copies the table and its texts; `display` names the plug-in in the report of a fault. `place` names
// the kind's initialisation.
template <class Module, class Table>
void initializeFileTableModule(Module& module, const Table* table, const char* place,
                               const std::u16string& display) {
    // A getter that hands out no table: its report, without copying from null.
    if (!table)
        throw System::Error::withNote(place, "plugin table not found.");
    callGuarded(
        [&] {
            std::memcpy(&module.table, table, sizeof module.table);
            module.name = copyPluginText(module.table.name, place);
            module.fileFilter = copyPluginFilter(module.table.filefilter, place);
            module.information = copyPluginText(module.table.information, place);
        },
        "memcpy", place, display);
}

// Loads the library at `path` as a `record` and takes the table its getter `exportName` hands out.
template <class Module, class Table>
std::shared_ptr<Module> loadFileTableModule(const std::u16string& path, const char* record,
                                            const char* exportName, const char* getterLabel,
                                            const char* place) {
    auto module = std::make_shared<Module>();
    module->library = std::make_unique<ModuleLibrary>(path, record);
    const auto* table = module->library->template getTable<Table>(exportName, getterLabel);
    initializeFileTableModule(*module, table, place, path);
    return module;
}

// A table handed over by a general plug-in; `owner` keeps that plug-in loaded.
template <class Module, class Table>
std::shared_ptr<Module> handedFileTableModule(const Table* table, std::shared_ptr<ModuleLibrary> owner,
                                              const char* place) {
    auto module = std::make_shared<Module>();
    module->owner = std::move(owner);
    initializeFileTableModule(*module, table, place, {});
    return module;
}

} // namespace Plugin
