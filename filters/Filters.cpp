// Builds every filter header into the library, so that each stays self-contained.
#include "filters/BlurAndLightFilters.h"
#include "filters/ColorFilters.h"
#include "filters/PixelFilters.h"
#include "filters/ShapeFilters.h"
#include "filters/StandardFilters.h"
