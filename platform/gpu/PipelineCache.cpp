/*
 * Turns descriptions of draw and compute state into Vulkan pipelines and keeps them for reuse. A
 * lookup flattens its key into a sequence of 32-bit words, searches the map under the mutex, and
 * on a miss builds the pipeline while still holding the lock, then stores it with the ids of its
 * shaders. Those ids let forget find the pipelines that die with a shader. The small translators
 * at the top map the engine's enums to Vulkan's, with a separate path for mask targets, whose
 * alpha lives in the red channel.
 */
#include "platform/gpu/PipelineCache.h"

#include "platform/gpu/Shader.h"

#include <array>

namespace Gpu {

namespace {

// The enum's numeric value is the index, so the table must keep the order of the enumerators, and
// a new one needs its entry at the same position. The two tables below follow the same rule.
VkBlendFactor toVk(BlendFactor factor) {
    static constexpr VkBlendFactor table[] = {
        VK_BLEND_FACTOR_ZERO,           VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_SRC1_COLOR,     VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,     VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    return table[static_cast<int>(factor)];
}

// A mask stores its alpha in red, so the colour equation there takes the alpha factors, and the
// destination's alpha is its red.
VkBlendFactor toVkAlphaInRed(BlendFactor factor) {
    switch (factor) {
    case BlendFactor::DestAlpha:
        return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::InvDestAlpha:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    // In the alpha equation Vulkan's CONSTANT_COLOR already means the constant's alpha, but in the
    // colour equation it would take the constant's red, so the alpha form has to be named.
    case BlendFactor::Constant:
        return VK_BLEND_FACTOR_CONSTANT_ALPHA;
    case BlendFactor::InvConstant:
        return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    default:
        return toVk(factor);
    }
}

VkBlendOp toVk(BlendOp op) {
    static constexpr VkBlendOp table[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                          VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
    return table[static_cast<int>(op)];
}

VkFormat toVk(AttributeFormat format) {
    static constexpr VkFormat table[] = {
        VK_FORMAT_UNDEFINED,           VK_FORMAT_R32_UINT,          VK_FORMAT_R32G32_UINT,
        VK_FORMAT_R32G32B32_UINT,      VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32_SINT,
        VK_FORMAT_R32G32_SINT,         VK_FORMAT_R32G32B32_SINT,    VK_FORMAT_R32G32B32A32_SINT,
        VK_FORMAT_R32_SFLOAT,          VK_FORMAT_R32G32_SFLOAT,     VK_FORMAT_R32G32B32_SFLOAT,
        VK_FORMAT_R32G32B32A32_SFLOAT,
    };
    return table[static_cast<int>(format)];
}

// The write mask is passed through unchanged, so its bits must be Vulkan's: red 1, green 2, blue
// 4, alpha 8.
VkPipelineColorBlendAttachmentState attachmentOf(const BlendDesc& blend) {
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = blend.enable;
    attachment.srcColorBlendFactor = toVk(blend.srcColor);
    attachment.dstColorBlendFactor = toVk(blend.destColor);
    attachment.colorBlendOp = toVk(blend.colorOp);
    attachment.srcAlphaBlendFactor = toVk(blend.srcAlpha);
    attachment.dstAlphaBlendFactor = toVk(blend.destAlpha);
    attachment.alphaBlendOp = toVk(blend.alphaOp);
    attachment.colorWriteMask = blend.writeMask;
    return attachment;
}

// Moves the alpha equation into the colour slots, since red is the channel that holds the data.
// The write mask follows: 0xF contains the alpha bit and becomes red only, while 0x7 writes just
// colour, which a mask does not have, and becomes 0.
VkPipelineColorBlendAttachmentState maskAttachmentOf(const BlendDesc& blend) {
    VkPipelineColorBlendAttachmentState attachment = attachmentOf(blend);
    attachment.srcColorBlendFactor = toVkAlphaInRed(blend.srcAlpha);
    attachment.dstColorBlendFactor = toVkAlphaInRed(blend.destAlpha);
    attachment.colorBlendOp = toVk(blend.alphaOp);
    attachment.colorWriteMask = (blend.writeMask & VK_COLOR_COMPONENT_A_BIT) ? VK_COLOR_COMPONENT_R_BIT : 0;
    return attachment;
}

// 0 stands for "no shader" in keys and entries, so a real shader must not have that id, or forget
// would also match the empty slot of compute entries.
uint64_t idOf(const ShaderModule* shader) {
    return shader ? shader->id() : 0;
}

} // namespace

// Takes no lock: by now no other thread may use the cache, and the device must have finished with
// the pipelines.
PipelineCache::~PipelineCache() {
    for (auto& [words, entry] : entries_)
        vkDestroyPipeline(device_.device, entry.pipeline, nullptr);
}

// Any field of PipelineKey that influences build must be added here too. Otherwise two keys that
// differ only in that field would share the pipeline of whichever came first.
PipelineCache::Words PipelineCache::words(const PipelineKey& key) {
    Words out;
    // Keeps only the low 32 bits, which is why ids go through addId: 0x100000002 becomes the words
    // 2 and 1.
    auto add = [&](uint64_t value) { out.push_back(uint32_t(value)); };
    auto addId = [&](uint64_t id) {
        add(id & 0xFFFFFFFF);
        add(id >> 32);
    };
    add(VK_PIPELINE_BIND_POINT_GRAPHICS);
    addId(idOf(key.vertexShader));
    addId(idOf(key.pixelShader));
    // The count goes ahead of the list so that the words of a longer layout cannot be taken for
    // the fields that follow a shorter one. The target formats below are written the same way.
    add(key.inputLayout.elements.size());
    for (const auto& element : key.inputLayout.elements) {
        add(element.location);
        add(uint32_t(element.format));
        add(element.offset);
    }
    add(key.stride);
    add(uint32_t(key.topology));
    const BlendDesc& blend = key.blend;
    // The factors count even with blending off, so keys that differ only there get separate
    // pipelines.
    for (auto value : {uint32_t(blend.enable), uint32_t(blend.srcColor), uint32_t(blend.destColor),
                       uint32_t(blend.colorOp), uint32_t(blend.srcAlpha), uint32_t(blend.destAlpha),
                       uint32_t(blend.alphaOp), uint32_t(blend.writeMask)})
        add(value);
    add(uint32_t(key.rasterizer.fill));
    add(uint32_t(key.rasterizer.cull));
    add(uint32_t(key.rasterizer.frontCounterClockwise));
    add(key.targetFormats.size());
    for (auto format : key.targetFormats)
        add(uint32_t(format));
    add(key.samples);
    return out;
}

VkPipeline PipelineCache::graphics(const PipelineKey& key) {
    // Needs no lock, as it reads only the key. The call is qualified because the local variable
    // hides the function of the same name.
    auto words = PipelineCache::words(key);
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(words); found != entries_.end())
        return found->second.pipeline;
    VkPipeline pipeline = build(key);
    // Reached only when build has returned, so a build that throws leaves no entry and the next
    // call tries again.
    entries_.emplace(std::move(words), Entry{pipeline, {idOf(key.vertexShader), idOf(key.pixelShader)}});
    return pipeline;
}

VkPipeline PipelineCache::compute(ShaderModule& shader) {
    // The leading word is the bind point, which differs from the one graphics keys start with, so
    // the two kinds share a map without colliding.
    Words words{VK_PIPELINE_BIND_POINT_COMPUTE, uint32_t(shader.id() & 0xFFFFFFFF),
                uint32_t(shader.id() >> 32)};
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(words); found != entries_.end())
        return found->second.pipeline;
    VkPipeline pipeline = build(shader);
    entries_.emplace(std::move(words), Entry{pipeline, {shader.id(), 0}});
    return pipeline;
}

void PipelineCache::forget(uint64_t shaderId) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto& shaders = it->second.shaders;
        // Either slot may hold the id, so a pipeline goes when its vertex or its pixel shader
        // does.
        if (shaders[0] != shaderId && shaders[1] != shaderId) {
            ++it;
            continue;
        }
        vkDestroyPipeline(device_.device, it->second.pipeline, nullptr);
        it = entries_.erase(it);
    }
}

size_t PipelineCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Both shaders must be set. The create infos point at locals and at strings inside the shaders'
// reflection, all of which have to stay in place until the create call at the end.
VkPipeline PipelineCache::build(const PipelineKey& key) {
    // These two facts select the pixel shader's module. Both derive from fields that are part of
    // the cache key, so one shader used both ways gets separate pipelines.
    const bool dualSource = key.blend.enable && key.blend.usesSecondSource();
    const bool alphaInRed = !key.targetFormats.empty() && key.targetFormats[0] == Format::Alpha8;
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = device_.shaderModule(*key.vertexShader);
    stages[0].pName = key.vertexShader->reflection().entry.c_str();
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = device_.shaderModule(*key.pixelShader, dualSource, alphaInRed);
    stages[1].pName = key.pixelShader->reflection().entry.c_str();

    VkVertexInputBindingDescription binding{0, key.stride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (auto& element : key.inputLayout.elements)
        attributes.push_back({element.location, 0, toVk(element.format), element.offset});
    VkPipelineVertexInputStateCreateInfo vertexInput{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    // A layout without elements leaves both counts at 0, so such a pipeline reads no vertex
    // buffer.
    if (!attributes.empty()) {
        vertexInput.vertexBindingDescriptionCount = 1;
        vertexInput.pVertexBindingDescriptions = &binding;
        vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
        vertexInput.pVertexAttributeDescriptions = attributes.data();
    }

    VkPipelineInputAssemblyStateCreateInfo assembly{
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = key.topology == Topology::TriangleList ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST
                                                               : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are fixed here; the rectangles are dynamic state.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    // Vulkan measures the winding in framebuffer coordinates (y down), where the flipped viewport
    // puts the picture upright: clockwise on screen stays clockwise.
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode =
        key.rasterizer.fill == FillMode::Wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = key.rasterizer.cull == CullMode::None    ? VK_CULL_MODE_NONE
                      : key.rasterizer.cull == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                               : VK_CULL_MODE_BACK_BIT;
    raster.frontFace =
        key.rasterizer.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1;

    VkPipelineMultisampleStateCreateInfo multisample{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Vulkan's sample flags have the value of the count they name, so 4 is VK_SAMPLE_COUNT_4_BIT.
    // The count must therefore be a power of two.
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(key.samples);

    // Blending of the first target applies to all; formats that cannot blend get it off.
    std::vector<VkPipelineColorBlendAttachmentState> attachments;
    std::vector<VkFormat> formats;
    for (auto format : key.targetFormats) {
        formats.push_back(vkFormatOf(format));
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(device_.physical, formats.back(), &properties);
        // The list is empty only on the first pass, so with an Alpha8 first target just that one
        // gets the mask equation and later targets keep the ordinary one.
        auto state =
            alphaInRed && attachments.empty() ? maskAttachmentOf(key.blend) : attachmentOf(key.blend);
        if (!(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            state.blendEnable = VK_FALSE;
        attachments.push_back(state);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = static_cast<uint32_t>(attachments.size());
    blend.pAttachments = attachments.data();

    // Whoever records a draw must set these in the command buffer first. Recorder::beginRendering
    // sets the viewport and scissor; the blend constants have to be set elsewhere.
    const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                      VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dynamicState{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamicState.dynamicStateCount = 3;
    dynamicState.pDynamicStates = dynamic;

    // Stands in for a render pass object: the formats and their order must match the views given
    // to vkCmdBeginRendering when the pipeline is used.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
    rendering.pColorAttachmentFormats = formats.data();

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamicState;
    // Graphics and compute pipelines use the same layout, so switching between pipelines of one
    // kind does not disturb the descriptor sets bound for it.
    info.layout = device_.pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    require("vkCreateGraphicsPipelines", [&] {
        return vkCreateGraphicsPipelines(device_.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    });
    return pipeline;
}

VkPipeline PipelineCache::build(ShaderModule& shader) {
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = device_.shaderModule(shader);
    info.stage.pName = shader.reflection().entry.c_str();
    info.layout = device_.pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    require("vkCreateComputePipelines", [&] {
        return vkCreateComputePipelines(device_.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    });
    return pipeline;
}

} // namespace Gpu
