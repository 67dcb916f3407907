#pragma once

#include "platform/module/Library.h"

#include <string>

namespace Platform::Module {

// Loads the library in a child process of its own and reports how its initialisers ended there: true
// when the loader returned (with the library or with its own refusal, which loading here repeats), false
// with `error` set, and `fault` filled when they faulted or threw. Once per file and run.
bool tryLibrary(const char* path, std::string& error, InitialiserFault& fault);

// The trial itself, in the child: loads the file, writes what happened for tryLibrary and ends the
// process. The small trial program beside the editor runs it from its main; a program without one beside
// it is started again in its place and runs it before its own main.
[[noreturn]] void runLibraryTrial(const char* path);

// The file name of that program.
constexpr const char* TrialProgramName = "zelto2-library-trial";

} // namespace Platform::Module
