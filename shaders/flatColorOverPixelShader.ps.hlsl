#define OVER
#include "ObjectPixel.hlsli"
