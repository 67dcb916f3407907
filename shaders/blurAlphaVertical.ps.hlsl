// A centred box over alpha alone, transparent outside.
#define AXIS 1
#include "BlurAlphaBox.hlsli"
