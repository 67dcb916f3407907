#pragma once

#include "core/IniFile.h"
#include "media/Direct3DService.h"
#include "media/ShaderList.h"
#include "media/StateLists.h"
#include "support/YuvTables.h"

#include <memory>
#include <string>

namespace TestSupport {

// A Direct3D service with the shared shader and state lists registered, as the program makes them. Made
// in one piece, so that its destructor runs before the exit handlers that the driver registers while the
// device is made.
struct GpuDevice {
    explicit GpuDevice(int shadowBufferSize) {
        options.loadMemory("[Config]\nShadowBufferSize=" + std::to_string(shadowBufferSize) + "\n" +
                           TestSupport::yuvSections);
        service = std::make_unique<Media::Direct3DService>(settings, options);
        samplers = std::make_unique<Shader::SamplerStateList>();
        blends = std::make_unique<Shader::BlendStateList>();
        rasterizers = std::make_unique<Shader::RasterizerStateList>();
        Resource::registerShaderLists({nullptr, samplers.get(), blends.get(), rasterizers.get()});
        shaders = std::make_unique<Shader::ShaderList>();
        Resource::registerShaderLists({shaders.get(), samplers.get(), blends.get(), rasterizers.get()});
    }

    System::IniFile settings;
    System::IniFile options;
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Shader::SamplerStateList> samplers;
    std::unique_ptr<Shader::BlendStateList> blends;
    std::unique_ptr<Shader::RasterizerStateList> rasterizers;
    std::unique_ptr<Shader::ShaderList> shaders;
};

} // namespace TestSupport
