#include "ObjectPixel.hlsli"
