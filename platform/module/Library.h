#pragma once

#include <string>

// Shared libraries loaded at run time. Loading and unloading run the library's initialisers and
// finalisers, which are its own code: callers run open and close inside runGuarded.
namespace Platform::Module {

// dlopen with every symbol bound now and kept local, since every plug-in exports the same names.
// Null with `error` set to the loader's text on failure.
void* loadLibrary(const char* path, std::string& error);
// Null with `error` set when the library has no such symbol.
void* findSymbol(void* library, const char* name, std::string& error);
// False with `error` set when the loader refuses.
bool freeLibrary(void* library, std::string& error);

} // namespace Platform::Module
