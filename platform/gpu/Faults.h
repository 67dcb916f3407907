#pragma once

#include "platform/gpu/Gpu.h"

#include <string>

// Failures made on purpose, so that tests reach the paths a failing driver takes: an armed call
// fails without running, as many times as asked. Any thread; a mutex guards the armed calls.
namespace Gpu::Faults {

// The next `count` calls of the Vulkan function `call` (its name, "vkQueueSubmit2") fail as `kind`.
void inject(const std::string& call, Failure::Kind kind, int count = 1);
void clear();

// The result an armed `call` fails with, 0 when it is not armed. Internal to the layer.
int take(const char* call);

} // namespace Gpu::Faults
