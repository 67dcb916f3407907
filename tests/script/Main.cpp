#include "gpu_support/Main.h"
