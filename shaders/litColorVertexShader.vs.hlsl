#define LIT
#include "ObjectVertex.hlsli"
