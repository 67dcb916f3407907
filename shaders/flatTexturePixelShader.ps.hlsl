#define TEXTURED
#include "ObjectPixel.hlsli"
