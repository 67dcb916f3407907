#define SAMPLED 0
#define PATTERN 1
#include "Border.hlsli"
