#define TEXTURED
#define LIT
#include "ObjectPixel.hlsli"
