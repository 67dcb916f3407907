#define AXIS 1
#define EDGE 1
#include "BlurBoxPixel.hlsli"
