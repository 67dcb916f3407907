#define SAMPLED 0
#define PATTERN 0
#include "Border.hlsli"
