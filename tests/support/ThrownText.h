#pragma once

#include <exception>
#include <functional>
#include <string>

namespace TestSupport {

// What the call threw, as what() gives it, or "(nothing thrown)".
inline std::string thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

} // namespace TestSupport
