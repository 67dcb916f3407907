#define AXIS 1
#define EDGE 2
#include "BlurBoxCompute.hlsli"
