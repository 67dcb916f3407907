#pragma once

namespace Shader {
class ShaderList;
class BlendStateList;
class RasterizerStateList;
class SamplerStateList;
} // namespace Shader

// Mix-ins through which pictures and effects reach the shared shader list and state lists. The
// holder of the drawing resources registers them once at start-up, before any render thread runs.
namespace Resource {

struct SharedShaderLists {
    Shader::ShaderList* shaderList = nullptr;
    Shader::SamplerStateList* samplerStates = nullptr;
    Shader::BlendStateList* blendStates = nullptr;
    Shader::RasterizerStateList* rasterizerStates = nullptr;
};

void registerShaderLists(const SharedShaderLists& lists);
const SharedShaderLists& sharedShaderLists();

class ShaderResource {
protected:
    ShaderResource() : shaderList(sharedShaderLists().shaderList) {}
    Shader::ShaderList* shaderList;
};

class ShaderStateResource {
protected:
    ShaderStateResource()
        : samplerStates(sharedShaderLists().samplerStates), blendStates(sharedShaderLists().blendStates),
          rasterizerStates(sharedShaderLists().rasterizerStates) {}
    Shader::SamplerStateList* samplerStates;
    Shader::BlendStateList* blendStates;
    Shader::RasterizerStateList* rasterizerStates;
};

} // namespace Resource
