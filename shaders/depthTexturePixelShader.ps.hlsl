#define TEXTURED
#define DEPTH
#include "ObjectPixel.hlsli"
