#define DEPTH
#include "ObjectPixel.hlsli"
