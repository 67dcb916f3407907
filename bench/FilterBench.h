#pragma once

#include "effect/EffectBase.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the filter benchmark's row tables share with its main: the object the rows filter, the place a
// filter step draws in and the form of a row.
namespace FilterBench {

using Media::RenderBufferPtr;
using Render::RenderObject;

constexpr uint32_t width = 1920, height = 1080;

// The working-format object every row filters.
std::unique_ptr<Media::ResourceBuffer> frame();

// Frame 10 of a 300-frame object in a scene, drawn on a full HD frame, with the named pictures that a
// file value may ask for: the same for every pass.
struct Stage {
    Stage();
    RenderObject render();

    std::shared_ptr<Edit::Scene> scene;
    Media::RenderBuffer target;
    Render::ResourceCache named{-1};
};

using Step = std::function<RenderBufferPtr(RenderObject&, RenderBufferPtr)>;

// A filter step at given settings, and its aim as a ratio to the memcpy: 6 per full-frame pass plus 1 per
// further texel read a pixel; 0 for a row without an aim.
struct Row {
    std::string name;
    Step run;
    double aim;
};

struct Family {
    std::string title;
    std::vector<Row> rows;
};

// The filter's step at its item values.
Step byItems(std::shared_ptr<Effect::EffectBase> filter);

// A filter with its class resource, its items set by `set`.
template <typename T> std::shared_ptr<T> made(const std::function<void(T&)>& set = {}) {
    auto filter = std::make_shared<T>();
    filter->createCommonResource();
    if (set)
        set(*filter);
    return filter;
}

Family colourRows();
Family edgeRows();
Family deformRows();
Family maskRows(Stage& stage);

} // namespace FilterBench
