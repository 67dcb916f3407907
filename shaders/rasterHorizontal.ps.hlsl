#include "Raster.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 { return raster(position, 0, false); }
