#define AXIS 1
#define EDGE 0
#include "BlurBoxPixel.hlsli"
