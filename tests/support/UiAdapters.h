#pragma once

// The tests install the same UI services that the application installs at start-up.
#include "app/UiAdapters.h"
