#pragma once

// The test plug-ins the build makes beside the test program, and what their libraries export to the
// tests that steer them.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace TestSupport {

inline std::string pluginFile(const std::string& name, const char* suffix) {
    return std::string(ZELTO_TEST_PLUGINS) + "/" + name + suffix;
}

// A symbol of the library as loaded by a plug-in record: the library must be loaded already.
template <class T> T* exported(const std::string& file, const char* name) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr) << file;
    if (!library)
        return nullptr;
    auto* symbol = static_cast<T*>(dlsym(library, name));
    dlclose(library);
    return symbol;
}

} // namespace TestSupport
