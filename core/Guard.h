#pragma once

#include "core/Error.h"
#include "platform/module/Guard.h"

#include <string_view>
#include <type_traits>

// Calls into foreign code (plug-ins, codecs) that turn a crash or an exception inside it into the
// system's structured-exception report instead of ending the program.
namespace System::Error {

namespace Detail {

// Runs `call` in the fault guard and returns its result; on a fault, throws what `raise` builds
// from the fault's record.
template <class F, class Raise> std::invoke_result_t<F&> guardedCall(F& call, const Raise& raise) {
    using Result = std::invoke_result_t<F&>;
    Platform::Module::Fault fault;
    if constexpr (std::is_void_v<Result>) {
        if (Platform::Module::runGuarded(call, fault)) {
            return;
        }
    } else {
        Result result{};
        if (Platform::Module::runGuarded([&] { result = call(); }, fault)) {
            return result;
        }
    }
    StructuredExceptionInfo info;
    filterStructuredException(fault.address, fault.code, info);
    info.unfinished = fault.unfinished;
    throw raise(info);
}

} // namespace Detail

// `function` names the foreign call in the report ("ICSendMessage", say), `place` the caller.
template <class F> std::invoke_result_t<F&> callGuarded(F&& call, const char* function, const char* place) {
    return Detail::guardedCall(call, [&](const StructuredExceptionInfo& info) {
        return fromStructuredException(function, place, info);
    });
}

// The same, with the plug-in's display name in the report.
template <class F>
std::invoke_result_t<F&> callGuarded(F&& call, const char* function, const char* place,
                                     std::u16string_view pluginName) {
    return Detail::guardedCall(call, [&](const StructuredExceptionInfo& info) {
        return fromPluginStructuredException(function, place, info, pluginName);
    });
}

// The same; `onReport` (info, report) hears of every report before it is thrown.
template <class F, class OnReport>
std::invoke_result_t<F&> callGuarded(F&& call, const char* function, const char* place,
                                     std::u16string_view pluginName, const OnReport& onReport) {
    return Detail::guardedCall(call, [&](const StructuredExceptionInfo& info) {
        std::runtime_error report = fromPluginStructuredException(function, place, info, pluginName);
        onReport(info, report);
        return report;
    });
}

} // namespace System::Error
