#define TEXTURED
#define LIT
#include "ObjectVertex.hlsli"
