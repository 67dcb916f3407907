#define AXIS 0
#include "BlurTentCompute.hlsli"
