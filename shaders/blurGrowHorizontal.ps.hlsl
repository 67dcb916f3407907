#define AXIS 0
#define EDGE 0
#include "BlurBoxPixel.hlsli"
