#define AXIS 1
#define ACROSS 4
#include "BlurTentCompute.hlsli"
