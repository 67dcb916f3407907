#define TEXTURED
#define OVER
#include "ObjectPixel.hlsli"
