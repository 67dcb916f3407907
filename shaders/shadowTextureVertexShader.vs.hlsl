#define TEXTURED
#define SHADOW
#include "ObjectVertex.hlsli"
