#pragma once

namespace System::Process {

// Sets the calling thread's priority from a key of the "Config" section of system.conf
// ("MainThreadPriority", "WorkerThreadPriority"). 0, a missing key, a value that is not a number or no
// settings service leave it unchanged; a failure is logged and ignored.
void SetThreadPriority(const char* keyName);

} // namespace System::Process
