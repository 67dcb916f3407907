// A general plug-in whose library throws from a static object's constructor, inside the loader.
#include "Hostile.h"

#include <stdexcept>

namespace {

struct Thrower {
    Thrower() { throw std::runtime_error("thrown while the library loads"); }
} thrower;

} // namespace

extern "C" HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    hostileEvent("throwing_initializer registered");
    host->set_plugin_information(u"throwing initialiser");
}
