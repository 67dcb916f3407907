#define AXIS 0
#define EDGE 1
#include "BlurBoxPixel.hlsli"
