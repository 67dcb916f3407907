/*
 * Builds the shared drawing resources and publishes them while the holder lives. Stroke styles and
 * noise textures are stored as creator functions that run on first use, whereas figures,
 * transitions and shaders are made in the constructor. Its order matters: path data before the
 * lists built from it, state lists registered before the shader list, and the holder's own
 * registration at the end.
 */
#include "media/ResourceHolder.h"

#include "media/Dxgi.h"
#include "media/Figure.h"
#include "media/NoiseTables.h"
#include "media/ShaderList.h"
#include "media/TransitionList.h"

namespace Resource {

namespace {

Media::ComResource<Media::StrokeStyle> strokeStyle(Canvas::Cap cap, Canvas::Join join, float miterLimit,
                                                   std::vector<float> dashes) {
    return Media::ComResource<Media::StrokeStyle>(
        [style = Canvas::StrokeStyle{cap, join, miterLimit, std::move(dashes)}](
            std::shared_ptr<Media::StrokeStyle>& result) {
            result = std::make_shared<Media::StrokeStyle>(style);
        });
}

// A 256 × 256 table as a float texture.
Media::ComResource<Media::ResourceBuffer>::Creator noiseTexture(NoiseTables::Table (*table)()) {
    return [table](std::shared_ptr<Media::ResourceBuffer>& result) {
        const NoiseTables::Table made = table();
        // The span looks into `made`, so the table must stay alive until createTexture2D has
        // uploaded it.
        const std::span<const float> values = made.values();
        std::shared_ptr<Media::ResourceBuffer> texture =
            Media::ResourceBuffer::makeUnique(0, 0, Media::Dxgi::R32_FLOAT);
        texture->width = texture->height = NoiseTables::kSide;
        texture->createTexture2D(values.data(), NoiseTables::kSide * sizeof(float));
        // Assigned last, so a failed upload leaves `result` untouched.
        result = std::move(texture);
    };
}

} // namespace

// The dash preset is two widths of dash and two of gap.
StrokeStyleList::StrokeStyleList()
    : styles{strokeStyle(Canvas::Cap::Flat, Canvas::Join::Miter, 10, {3, 3}),
             strokeStyle(Canvas::Cap::Flat, Canvas::Join::Miter, 10, {2, 2}),
             strokeStyle(Canvas::Cap::Round, Canvas::Join::Round, 1, {}),
             strokeStyle(Canvas::Cap::Flat, Canvas::Join::Bevel, 1, {})} {
}

ResourceHolder::ResourceHolder()
    : shuffledRampTexture(noiseTexture(&NoiseTables::shuffledRamp)),
      smoothNoiseTexture(noiseTexture(&NoiseTables::smoothNoise)), previousShaderLists(sharedShaderLists()) {
    builtinPathData = PathData::buildShapes();
    figures = std::make_shared<FigureList>(builtinPathData);
    transitions = std::make_shared<TransitionList>(builtinPathData);
    // The shader list's pictures reach the state lists while it is made.
    registerShaderLists({nullptr, &samplerStates, &blendStates, &rasterizerStates});
    shaders = std::make_unique<Shader::ShaderList>();
    // Registered a second time because the shader list's pointer exists only now.
    registerShaderLists({shaders.get(), &samplerStates, &blendStates, &rasterizerStates});
    provider.emplace(*this);
}

ResourceHolder::~ResourceHolder() {
    provider.reset();
    // Puts back the lists noted before the constructor registered its own; otherwise the
    // registration would keep pointers to members about to be destroyed.
    registerShaderLists(previousShaderLists);
}

ResourceHolder& ResourceHolder::Get() {
    return System::service<ResourceHolder>();
}

} // namespace Resource
