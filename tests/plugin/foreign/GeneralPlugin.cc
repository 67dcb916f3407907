// The C general plug-in built as C++, whose sections and handlers may also throw.
#include <stdexcept>

extern "C" {
#include "GeneralPlugin.c"
}

namespace {

void throwError() {
    throw std::runtime_error("thrown by the plug-in");
}

struct InstallThrow {
    InstallThrow() { TestThrow = throwError; }
} installThrow;

} // namespace
