#define AXIS 1
#include "BlurTentCompute.hlsli"
