#include "media/ResourceHolder.h"

#include "media/ShaderList.h"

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

} // namespace

// The dash preset is two widths of dash and two of gap.
StrokeStyleList::StrokeStyleList()
    : styles{strokeStyle(Canvas::Cap::Flat, Canvas::Join::Miter, 10, {3, 3}),
             strokeStyle(Canvas::Cap::Flat, Canvas::Join::Miter, 10, {2, 2}),
             strokeStyle(Canvas::Cap::Round, Canvas::Join::Round, 1, {}),
             strokeStyle(Canvas::Cap::Flat, Canvas::Join::Bevel, 1, {})} {
}

ResourceHolder::ResourceHolder() : previousShaderLists(sharedShaderLists()) {
    // The shader list's pictures reach the state lists while it is made.
    registerShaderLists({nullptr, &samplerStates, &blendStates, &rasterizerStates});
    shaders = std::make_unique<Shader::ShaderList>();
    registerShaderLists({shaders.get(), &samplerStates, &blendStates, &rasterizerStates});
    provider.emplace(*this);
}

ResourceHolder::~ResourceHolder() {
    provider.reset();
    registerShaderLists(previousShaderLists);
}

ResourceHolder& ResourceHolder::Get() {
    return System::service<ResourceHolder>();
}

} // namespace Resource
