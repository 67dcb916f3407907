#define TEXTURED
#include "ObjectShadow.hlsli"
