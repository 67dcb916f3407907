// A centred box over alpha alone, transparent outside.
#define AXIS 0
#include "BlurAlphaBox.hlsli"
