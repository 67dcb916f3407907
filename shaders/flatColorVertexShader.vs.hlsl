#include "ObjectVertex.hlsli"
