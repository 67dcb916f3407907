#pragma once

#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class RenderBuffer;
struct SamplerState;
} // namespace Media

namespace Effect {

// Blend modes from this value on exist only for the script drawing function and switch hardware
// blending off; the object drawing treats them as 0.
constexpr int32_t kScriptOnlyBlendFirst = 20;

// The placement of one object in one frame, as the output effect computes it.
struct OutputView {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f; // degrees
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    float centerX = 0.0f, centerY = 0.0f, centerZ = 0.0f; // pivot in the picture's own pixels
    float alpha = 1.0f;
    float shine = 0.7f; // glossiness of lit 3D drawing
    int32_t blend = 0;
    const Media::SamplerState* sampler = nullptr; // a filter's sampler in place of the standard ones
    bool hideBackFace = false;
    uint32_t orientation = 0; // the camera option filter's choice of how the picture faces the camera
    Media::RenderBuffer* frame = nullptr; // the frame drawn into; sizes the default projection
    std::shared_ptr<Edit::Object> camera; // object whose first effect is the camera control viewing this one
    std::shared_ptr<Edit::Object> group;  // object whose first effect is the group control moving this one
};

} // namespace Effect
