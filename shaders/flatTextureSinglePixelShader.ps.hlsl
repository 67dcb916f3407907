#define TEXTURED
#define OVER
#define SINGLE
#include "ObjectPixel.hlsli"
