#define SAMPLED 1
#define PATTERN 0
#include "Border.hlsli"
