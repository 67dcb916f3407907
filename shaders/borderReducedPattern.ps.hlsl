#define SAMPLED 1
#define PATTERN 1
#include "Border.hlsli"
