#define TEXTURED
#define OVER
#define COPY
#include "ObjectPixel.hlsli"
