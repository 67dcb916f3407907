#pragma once

#include "platform/module/Guard.h"

#include <string>

// Shared libraries loaded at run time. Loading and unloading run the library's initialisers and
// finalisers, which are its own code: callers run open and close inside runGuarded.
namespace Platform::Module {

// dlopen with every symbol bound now and kept local, since every plug-in exports the same names.
// Null with `error` set to the loader's text on failure.
void* loadLibrary(const char* path, std::string& error);
// What a library's initialisers did when it was tried in a process of its own.
struct InitialiserFault {
    // Code 0 when nothing faulted or threw; the address is the trial process's.
    Fault fault;
    // The file that held the faulting instruction there, or "unknown".
    std::string module = "unknown";
};

// loadLibrary for foreign code, whose initialisers may fault or throw inside the loader and so leave the
// loader's own lock taken for good. They run first in a short-lived child process (this program again,
// which does nothing but load the file), and the library is loaded here only when they ended cleanly
// there; each file (by device, inode, size and time) is tried once per run. Null with `error` set on
// failure, with `fault` filled when the initialisers faulted or threw in the trial.
void* loadForeignLibrary(const char* path, std::string& error, InitialiserFault& fault);
// Null with `error` set when the library has no such symbol.
void* findSymbol(void* library, const char* name, std::string& error);
// False with `error` set when the loader refuses.
bool freeLibrary(void* library, std::string& error);

} // namespace Platform::Module
