#pragma once

#include "core/Guard.h"

#include <string>
#include <string_view>
#include <utility>

namespace Plugin {

// Runs a call into plug-in code; a fault or an exception inside it is thrown as the plug-in
// structured-exception report naming the label, the calling place and the plug-in.
template <class F>
auto callGuarded(F&& call, const char* label, const char* place, std::u16string_view pluginName) {
    return System::Error::callGuarded(std::forward<F>(call), label, place, pluginName);
}

// The same without a plug-in name, for UninitializePlugin alone.
template <class F> auto callGuarded(F&& call, const char* label, const char* place) {
    return System::Error::callGuarded(std::forward<F>(call), label, place);
}

// The library behind one plug-in module record: the constructor loads and initialises it, the
// destructor uninitialises and unloads it. Made and released on the UI thread.
class ModuleLibrary {
public:
    // `record` is the module record's class ("Plugin::FilterPlugin"); the loading reports name its
    // constructor as their place and the path as the plug-in.
    ModuleLibrary(std::u16string_view path, std::string_view record);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // An export the kind needs; a missing one raises the "GetProcAddress" report for `place`.
    void* requireExport(const char* name, const char* place) const;

    // Calls the kind's table getter through the guard with its label.
    template <class Table> Table* getTable(const char* exportName, const char* label) const {
        auto getter = reinterpret_cast<Table* (*)()>(requireExport(exportName, constructorPlace.c_str()));
        return callGuarded([getter] { return getter(); }, label, constructorPlace.c_str(), path_);
    }

    void* handle() const { return library; }
    const std::u16string& path() const { return path_; }

private:
    void* findExport(const char* name) const;
    void unload(const char* place) noexcept;

    std::u16string path_;
    std::string constructorPlace;
    std::string destructorPlace;
    void* library = nullptr;
};

} // namespace Plugin
