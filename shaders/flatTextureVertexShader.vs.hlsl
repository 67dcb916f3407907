#define TEXTURED
#include "ObjectVertex.hlsli"
