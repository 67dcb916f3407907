/*
 * Turns HLSL text or ready SPIR-V into device shaders and runs them, as quad draws for pixel
 * shaders and dispatches for compute shaders. Compiling yields a ShaderByteCode; loadFromMemory
 * makes the device object from it, then picks the quad draw for a pixel shader or derives the
 * vertex layout for a vertex shader. A shader must be loaded before it is drawn, dispatched or
 * bound. Loading and destroying take its address out of the bind caches, which the bind steps
 * compare to skip a shader that is already set.
 */
#include "media/Shader.h"

#include "core/Error.h"
#include "media/GpuError.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"

#include <cerrno>
#include <cstring>

namespace Media {

namespace {

// Only the first three characters count; a target that starts with neither prefix, "ps_5_0"
// included, is taken as a pixel shader.
Gpu::ShaderStage stageOfTarget(const char* target) {
    if (std::strncmp(target, "cs_", 3) == 0)
        return Gpu::ShaderStage::Compute;
    if (std::strncmp(target, "vs_", 3) == 0)
        return Gpu::ShaderStage::Vertex;
    return Gpu::ShaderStage::Pixel;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The highest set bit of the mask gives the column count, so a gap still takes space: mask 5
// (first and third column) counts as 3. A four-column POSITION or NORMAL is cut to 3; the quad
// vertices, for one, store three floats for a position. Mask 0 or one above 15 gives Unknown.
Gpu::AttributeFormat attributeFormat(const Gpu::ShaderInput& input) {
    int columns = 0;
    if (input.mask == 1)
        columns = 1;
    else if (input.mask == 2 || input.mask == 3)
        columns = 2;
    else if (input.mask >= 4 && input.mask <= 7)
        columns = 3;
    else if (input.mask >= 8 && input.mask <= 15)
        columns = startsWith(input.semantic, "POSITION") || startsWith(input.semantic, "NORMAL") ? 3 : 4;
    if (columns == 0)
        return Gpu::AttributeFormat::Unknown;
    int base = 0;
    switch (input.type) {
    case Gpu::ComponentType::Uint32:
        base = int(Gpu::AttributeFormat::R32Uint);
        break;
    case Gpu::ComponentType::Int32:
        base = int(Gpu::AttributeFormat::R32Sint);
        break;
    case Gpu::ComponentType::Float32:
        base = int(Gpu::AttributeFormat::R32Float);
        break;
    default:
        return Gpu::AttributeFormat::Unknown;
    }
    // Counts on the one- to four-column formats of a type being consecutive: base is the
    // one-column format, and 3 columns add 2 to it.
    return Gpu::AttributeFormat(base + columns - 1);
}

// Needs the formats numbered from 1 in groups of four, with 4 bytes a column: value 3 gives (2 % 4
// + 1) * 4 = 12, and value 5 starts the next group with 4.
uint32_t attributeBytes(Gpu::AttributeFormat format) {
    return ((int(format) - 1) % 4 + 1) * 4;
}

} // namespace

ShaderByteCode ShaderCompile::compileFromMemory(const char* name, const char* text, const char* entry,
                                                const char* target) {
    constexpr const char* place = "Media::ShaderCompile::compileFromMemory";
    ShaderByteCode code;
    try {
        code.spirv = Gpu::compileHlsl(name, text, entry, stageOfTarget(target));
    } catch (const Gpu::CompileError& error) {
        // Handled ahead of the general case so that the compiler's message reaches the caller as
        // the note; other standard exceptions become a plain EINVAL.
        throw System::Error::withNote(place, "D3DCompile() failed", error.what());
    } catch (const std::exception&) {
        throw System::Error::fromErrno("D3DCompile", place, EINVAL);
    }
    code.signature = Gpu::readEntryInputs(text, entry);
    return code;
}

// Replaces the code in place and leaves the signature alone. It has to run before loadFromMemory,
// since the device shader is made from the words as they are then.
void ShaderCompile::limitLoops(ShaderByteCode& code, uint32_t iterations) {
    code.spirv = Gpu::withLoopLimit(code.spirv, iterations);
}

Gpu::ShaderReflection ShaderCompile::getShaderReflection(const ShaderByteCode& code) {
    return gpuCall("D3DReflect", "Media::ShaderCompile::getShaderReflection",
                   [&] { return Gpu::reflect(code.spirv); });
}

namespace {

// The bind caches compare addresses: a shader that goes away or changes its code must leave them,
// or a later shader at the same address would be taken for it and not be bound. That holds for every
// device's cache, as frame lanes draw with shaders made and dropped on other threads' devices. Shaders
// go and load on any thread, so they take the scope that guards the caches.
template <typename Shader>
void forget(Direct3DService& service, const Shader* shader, const Shader* BindCache::*slot) {
    Direct3DService::DrawScope scope(service);
    service.forgetBound(slot, shader);
}

} // namespace

PixelShader::~PixelShader() {
    forget(*service, this, &BindCache::currentPixelShader);
}

ComputeShader::~ComputeShader() {
    forget(*service, this, &BindCache::currentComputeShader);
}

VertexShader::~VertexShader() {
    forget(*service, this, &BindCache::currentVertexShader);
}

// If creation throws, the shader is left without a module and out of the caches rather than with
// its old code; the binder is chosen only after success.
void PixelShader::loadFromMemory(const ShaderByteCode& code) {
    forget(*service, this, &BindCache::currentPixelShader);
    shader.reset();
    shader = gpuCall("Direct3D.device->CreatePixelShader", "Media::PixelShader::loadFromMemory",
                     [&] { return service->device->createShader(Gpu::ShaderStage::Pixel, code.spirv); });
    checkInputSignature(code);
}

void PixelShader::compile(const char* name, const char* text, const char* entry) {
    loadFromMemory(compileFromMemory(name, text, entry, "ps_5_0"));
}

// Chooses the quad by count, order and type: SV_Position alone draws the position quad,
// SV_Position followed by TEXCOORD0 the textured one. Names are compared by prefix and case, so a
// trailing index is accepted. Other inputs leave the binder as it is, which on a fresh object
// draws nothing.
void PixelShader::checkInputSignature(const ShaderByteCode& code) {
    const auto& inputs = code.signature;
    auto isFloat = [](const Gpu::SourceInput& input) { return input.type == Gpu::ComponentType::Float32; };
    if (inputs.size() == 1 && startsWith(inputs[0].semantic, "SV_Position") && isFloat(inputs[0])) {
        binder = [](PixelShader& ps, const BlendState* blend, const float* factor) {
            Shader::drawQuad(Shader::QuadPipeline::Position, ps, blend, factor);
        };
        return;
    }
    if (inputs.size() == 2 && startsWith(inputs[0].semantic, "SV_Position") &&
        startsWith(inputs[1].semantic, "TEXCOORD") && isFloat(inputs[0]) && isFloat(inputs[1])) {
        binder = [](PixelShader& ps, const BlendState* blend, const float* factor) {
            Shader::drawQuad(Shader::QuadPipeline::Textured, ps, blend, factor);
        };
    }
}

namespace {

const std::shared_ptr<Gpu::View>& viewOf(ResourceBuffer& buffer) {
    if (!buffer.shaderResourceView)
        buffer.createShaderResourceView();
    return buffer.shaderResourceView;
}

} // namespace

template <typename Target>
void PixelShader::draw(Target& target, std::initializer_list<std::shared_ptr<Gpu::View>> sources,
                       const std::shared_ptr<Gpu::Buffer>* constants, const BlendState* blend,
                       const float* factor) {
    // Held until the function returns, so the bindings, the draw and the unbinding stay together.
    Direct3DService::DrawScope scope(*service);
    auto& context = *service->context;
    if (constants)
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, *constants);
    service->setRenderTarget(target);
    // Slots follow the order of the list: the first source is slot 0, the second slot 1.
    uint32_t slot = 0;
    for (auto& view : sources)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot++, view);
    binder(*this, blend, factor);
    // A texture still bound as a source could not serve as the target of a later draw, nor a bound
    // target as a source, so both are released here.
    for (slot = 0; slot < sources.size(); ++slot)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

void PixelShader::drawConstantsToResourceBuffer(ResourceBuffer& target,
                                                const std::shared_ptr<Gpu::Buffer>& constants,
                                                const BlendState* blend) {
    draw(target, {}, &constants, blend, nullptr);
}

void PixelShader::drawToResourceBufferWithConstants(ResourceBuffer& target, ResourceBuffer& source,
                                                    const std::shared_ptr<Gpu::Buffer>& constants,
                                                    const BlendState* blend) {
    draw(target, {viewOf(source)}, &constants, blend, nullptr);
}

void PixelShader::drawToRenderBufferWithConstants(RenderBuffer& target, ResourceBuffer& source,
                                                  const std::shared_ptr<Gpu::Buffer>& constants,
                                                  const BlendState* blend) {
    draw(target, {viewOf(source)}, &constants, blend, nullptr);
}

// The factor travels through the binder to drawQuad, where a non-null one makes the blend state be
// set even if it is current.
void PixelShader::drawToRenderBufferWithBlend(RenderBuffer& target, ResourceBuffer& source,
                                              const BlendState* blend, const float* factor) {
    draw(target, {viewOf(source)}, nullptr, blend, factor);
}

void PixelShader::drawToResourceBuffer(ResourceBuffer& target, ResourceBuffer& source,
                                       const BlendState* blend) {
    draw(target, {viewOf(source)}, nullptr, blend, nullptr);
}

void PixelShader::drawToRenderBuffer(RenderBuffer& target, ResourceBuffer& source) {
    draw(target, {viewOf(source)}, nullptr, nullptr, nullptr);
}

void PixelShader::drawTwoToResourceBuffer(ResourceBuffer& target, ResourceBuffer& source0,
                                          ResourceBuffer& source1, const BlendState* blend) {
    draw(target, {viewOf(source0), viewOf(source1)}, nullptr, blend, nullptr);
}

void PixelShader::drawTwoToRenderBuffer(RenderBuffer& target, ResourceBuffer& source0,
                                        ResourceBuffer& source1, const BlendState* blend) {
    draw(target, {viewOf(source0), viewOf(source1)}, nullptr, blend, nullptr);
}

void PixelShader::drawViewToRenderBuffer(RenderBuffer& target, const std::shared_ptr<Gpu::View>& view,
                                         const BlendState* blend) {
    draw(target, {view}, nullptr, blend, nullptr);
}

void PixelShader::drawRenderBufferToResourceBuffer(ResourceBuffer& target, RenderBuffer& source) {
    draw(target, {source.createShaderResourceView()}, nullptr, nullptr, nullptr);
}

void ComputeShader::loadFromMemory(const ShaderByteCode& code) {
    forget(*service, this, &BindCache::currentComputeShader);
    shader.reset();
    shader = gpuCall("Direct3D.device->CreateComputeShader", "Media::ComputeShader::loadFromMemory",
                     [&] { return service->device->createShader(Gpu::ShaderStage::Compute, code.spirv); });
}

void ComputeShader::compile(const char* name, const char* text, const char* entry) {
    loadFromMemory(compileFromMemory(name, text, entry, "cs_5_0"));
}

void ComputeShader::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    auto& cache = service->cache();
    if (cache.currentComputeShader != this) {
        service->context->setComputeShader(shader);
        // Recorded after the call, so if binding throws, the next dispatch tries again.
        cache.currentComputeShader = this;
    }
    service->context->dispatch(x, y, z);
}

void VertexShader::loadFromMemory(const ShaderByteCode& code) {
    forget(*service, this, &BindCache::currentVertexShader);
    shader.reset();
    shader = gpuCall("Direct3D.device->CreateVertexShader", "Media::VertexShader::loadFromMemory",
                     [&] { return service->device->createShader(Gpu::ShaderStage::Vertex, code.spirv); });
    createInputLayout(code);
}

// Packs the inputs without gaps in the order reflection lists them, and the vertex data must
// follow that order: a three-float position and then a four-float input get offsets 0 and 12 and
// make a vertex of 28 bytes.
void VertexShader::createInputLayout(const ShaderByteCode& code) {
    constexpr const char* place = "Media::VertexShader::createInputLayout";
    auto layout = std::make_shared<Gpu::InputLayout>();
    uint32_t offset = 0;
    for (const auto& input : ShaderCompile::getShaderReflection(code).inputs) {
        // Built-in inputs come from the pipeline, not from the vertex buffer, so they must not
        // advance the offset.
        if (input.builtIn)
            continue;
        const auto format = attributeFormat(input);
        if (format == Gpu::AttributeFormat::Unknown)
            throw System::Error::fromErrno("Direct3D.device->CreateInputLayout", place, EINVAL);
        layout->elements.push_back({input.location, format, offset});
        offset += attributeBytes(format);
    }
    // Stored only when complete: an unsupported input throws earlier and leaves the previous
    // layout in place.
    inputLayout = std::move(layout);
}

// One cached address stands for shader and layout together, so they are set as a pair. The layout
// is dereferenced, so loadFromMemory must have succeeded first.
void VertexShader::bind() const {
    auto& cache = service->cache();
    if (cache.currentVertexShader == this)
        return;
    service->context->setVertexShader(shader, *inputLayout);
    cache.currentVertexShader = this;
}

} // namespace Media
