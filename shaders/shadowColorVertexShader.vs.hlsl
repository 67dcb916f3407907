#define SHADOW
#include "ObjectVertex.hlsli"
