#pragma once

#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"

namespace Bench {

// The state and shader lists that the drawing code reaches through the resource mix-ins, registered for
// the benchmark's lifetime. The shader list is made once the state lists are registered.
struct ShaderLists {
    ShaderLists() { Resource::registerShaderLists({&shaders, &samplers, &blends, &rasterizers}); }

    Shader::SamplerStateList samplers;
    Shader::BlendStateList blends;
    Shader::RasterizerStateList rasterizers;
    bool statesRegistered = registerStates();
    Shader::ShaderList shaders;

private:
    bool registerStates() {
        Resource::registerShaderLists({nullptr, &samplers, &blends, &rasterizers});
        return true;
    }
};

} // namespace Bench
