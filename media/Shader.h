#pragma once

#include "media/Direct3DService.h"
#include "platform/gpu/Shader.h"

#include <functional>
#include <memory>
#include <vector>

namespace Media {

class RenderBuffer;
class ResourceBuffer;

// Compiled shader code: SPIR-V plus the entry point's inputs as the source spells them (the
// compiler upper-cases semantics and drops unread inputs, the quad choice needs the spelling).
struct ShaderByteCode {
    std::vector<uint32_t> spirv;
    std::vector<Gpu::SourceInput> signature;
};

class ShaderCompile {
public:
    // `target` is "ps_5_0", "cs_5_0" or "vs_5_0".
    static ShaderByteCode compileFromMemory(const char* name, const char* text, const char* entry,
                                            const char* target);
    static Gpu::ShaderReflection getShaderReflection(const ShaderByteCode& code);
    // The code with its loops bounded (Gpu::withLoopLimit): for shaders from outside the program.
    static void limitLoops(ShaderByteCode& code, uint32_t iterations);
};

class ShaderBase {
public:
    virtual ~ShaderBase() = default;
};

// A pixel shader with the full-screen quad pipeline it chose from its inputs. Loaded on any
// thread, drawn on the render threads; the binder runs under the caller's draw scope.
class PixelShader : public ShaderBase, private ShaderCompile, public Direct3DInstance {
public:
    using Binder = std::function<void(PixelShader&, const BlendState*, const float*)>;

    PixelShader() = default;
    ~PixelShader() override;
    PixelShader(const PixelShader&) = delete;
    PixelShader& operator=(const PixelShader&) = delete;

    void loadFromMemory(const ShaderByteCode& code);
    void compile(const char* name, const char* text, const char* entry);
    void checkInputSignature(const ShaderByteCode& code);

    void drawConstantsToResourceBuffer(ResourceBuffer& target, const std::shared_ptr<Gpu::Buffer>& constants,
                                       const BlendState* blend = nullptr);
    void drawToResourceBufferWithConstants(ResourceBuffer& target, ResourceBuffer& source,
                                           const std::shared_ptr<Gpu::Buffer>& constants,
                                           const BlendState* blend = nullptr);
    void drawToRenderBufferWithConstants(RenderBuffer& target, ResourceBuffer& source,
                                         const std::shared_ptr<Gpu::Buffer>& constants,
                                         const BlendState* blend = nullptr);
    void drawToRenderBufferWithBlend(RenderBuffer& target, ResourceBuffer& source, const BlendState* blend,
                                     const float* factor);
    void drawToResourceBuffer(ResourceBuffer& target, ResourceBuffer& source,
                              const BlendState* blend = nullptr);
    void drawToRenderBuffer(RenderBuffer& target, ResourceBuffer& source);
    void drawTwoToResourceBuffer(ResourceBuffer& target, ResourceBuffer& source0, ResourceBuffer& source1,
                                 const BlendState* blend = nullptr);
    void drawTwoToRenderBuffer(RenderBuffer& target, ResourceBuffer& source0, ResourceBuffer& source1,
                               const BlendState* blend = nullptr);
    void drawViewToRenderBuffer(RenderBuffer& target, const std::shared_ptr<Gpu::View>& view,
                                const BlendState* blend = nullptr);
    void drawRenderBufferToResourceBuffer(ResourceBuffer& target, RenderBuffer& source);

    std::shared_ptr<Gpu::ShaderModule> shader;
    Binder binder = [](PixelShader&, const BlendState*, const float*) {};

private:
    // Every variant under one draw scope: constants, target, sources, the binder, then the source
    // slots and the target unbound.
    template <typename Target>
    void draw(Target& target, std::initializer_list<std::shared_ptr<Gpu::View>> sources,
              const std::shared_ptr<Gpu::Buffer>* constants, const BlendState* blend, const float* factor);
};

class ComputeShader : public ShaderBase, private ShaderCompile, public Direct3DInstance {
public:
    ComputeShader() = default;
    ~ComputeShader() override;
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;
    void loadFromMemory(const ShaderByteCode& code);
    void compile(const char* name, const char* text, const char* entry);
    // Under the caller's draw scope, which has bound the inputs and outputs.
    void dispatch(uint32_t x, uint32_t y, uint32_t z);

    std::shared_ptr<Gpu::ShaderModule> shader;
};

class VertexShader : public Direct3DInstance {
public:
    VertexShader() = default;
    ~VertexShader();
    VertexShader(const VertexShader&) = delete;
    VertexShader& operator=(const VertexShader&) = delete;
    void loadFromMemory(const ShaderByteCode& code);
    void createInputLayout(const ShaderByteCode& code);
    // Binds shader and layout unless they are the service's current ones; under the caller's draw scope.
    void bind() const;

    std::shared_ptr<Gpu::ShaderModule> shader;
    std::shared_ptr<Gpu::InputLayout> inputLayout;
};

} // namespace Media
