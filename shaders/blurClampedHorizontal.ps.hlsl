#define AXIS 0
#define EDGE 2
#include "BlurBoxPixel.hlsli"
