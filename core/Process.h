#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace System::Process {

// Reads a key of the "Config" section of system.conf; nothing when the key is missing. The settings
// service installs its reader at start-up; until then every key is missing.
using ConfigReader = std::function<std::optional<std::string>(std::string_view key)>;
void setConfigReader(ConfigReader reader);

// Sets the calling thread's priority from a key ("MainThreadPriority", "WorkerThreadPriority"). 0, a
// missing key or a value that is not a number leave it unchanged; a failure is logged and ignored.
void SetThreadPriority(const char* keyName);

} // namespace System::Process
