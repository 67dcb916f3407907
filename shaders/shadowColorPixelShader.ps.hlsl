#include "ObjectShadow.hlsli"
