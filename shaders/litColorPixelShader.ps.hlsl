#define LIT
#include "ObjectPixel.hlsli"
