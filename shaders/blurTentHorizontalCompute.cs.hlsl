#define AXIS 0
#define ACROSS 1
#include "BlurTentCompute.hlsli"
