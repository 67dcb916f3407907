/*
 * Runs a script effect's own pixel or compute shader over buffers that the script names. Each
 * entry point works in two stages: it checks its Lua arguments while nothing with a destructor
 * exists, since a Lua error may jump past destructors, then reads them again inside
 * luaApiFunction, where failures are C++ exceptions. There the names become buffer views, pixels
 * cached from an output are dropped, and the views are bound, run and waited for. Unbinder clears
 * the slots afterwards, so its counts must match what was bound.
 */
#include "core/Log.h"
#include "core/Text.h"
#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/ShaderBufferInstance.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "platform/gpu/Gpu.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "render/ScriptEffect.h"
#include "script/LuaApi.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The script's own pixel and compute shaders, run over the buffers a script names.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

const Api& lua() {
    return *ScriptContext::current().api;
}

// The view points into the Lua string and copies nothing, so it holds while the argument stays on
// the stack. A number is turned into a string in place by the check.
std::string_view textArgument(State* state, int index) {
    size_t length = 0;
    const char* text = lua().luaL_checklstring(state, index, &length);
    return {text, length};
}

// --- arguments, checked before anything with a destructor exists ----------------------------------

// A buffer list: nil, a table of names or one name. A missing argument is Lua's argument error.
void checkBufferList(State* state, int index) {
    // A position above the top gets -1, which equals neither nil nor table, so it falls through to
    // the string check and raises there. An explicit nil passes as an empty list.
    const int type = lua().lua_gettop(state) < index ? -1 : lua().lua_type(state, index);
    if (type == Platform::Lua::TypeNil) {
        return;
    }
    if (type != Platform::Lua::TypeTable) {
        lua().luaL_checklstring(state, index, nullptr);
        return;
    }
    lua().lua_pushnil(state);
    // The index is a positive stack position, so it still names the table after the key is pushed.
    // Setting the top to -2 drops the value and leaves the key that lua_next needs for its next
    // step.
    while (lua().lua_next(state, index)) {
        lua().luaL_checklstring(state, -1, nullptr);
        lua().lua_settop(state, -2);
    }
}

// Whether the constants argument holds at least one number; every value must be one.
bool checkConstants(State* state, int index, const char* function) {
    // Nil and an empty table both give false, and the callers then bind no constant buffer. A
    // false result also keeps readConstants, which expects a table, away from a nil.
    const int type = lua().lua_type(state, index);
    if (type == Platform::Lua::TypeNil) {
        return false;
    }
    if (type != Platform::Lua::TypeTable) {
        lua().luaL_error(state, "bad argument #%d to '%s' (table expected)", index, function);
    }
    bool any = false;
    lua().lua_pushnil(state);
    while (lua().lua_next(state, index)) {
        lua().luaL_checknumber(state, -1);
        lua().lua_settop(state, -2);
        any = true;
    }
    return any;
}

// The device takes at most 65535 thread groups per dimension.
constexpr int64_t MaxGroups = 65535;

uint32_t groupCount(State* state, int index) {
    // A count left out is 1, but an explicit nil reaches the integer check and raises. The range
    // is tested in 64 bits before the cast, so 4294967297 is refused instead of wrapping to 1.
    if (lua().lua_gettop(state) < index) {
        return 1;
    }
    const int64_t count = lua().luaL_checkinteger(state, index);
    if (count < 1 || count > MaxGroups) {
        lua().luaL_error(state, "invalid shader thread group count");
    }
    return uint32_t(count);
}

// --- the same arguments read for use, inside the API frame ------------------------------------------

// A checked name: a string as it is, a number as Lua writes it.
std::string nameAt(State* state, int index) {
    // A single name given as a number has already become a string through checkBufferList, while
    // numbers inside a table are still numbers. Those are formatted by hand, because lua_tolstring
    // would make a new Lua string, and a memory error raised by that could skip the destructors
    // alive here.
    if (lua().lua_type(state, index) == Platform::Lua::TypeString) {
        size_t length = 0;
        const char* text = lua().lua_tolstring(state, index, &length);
        return {text, length};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", lua().lua_tonumber(state, index));
    return text;
}

std::vector<std::string> listNames(State* state, int index) {
    std::vector<std::string> names;
    const int type = lua().lua_type(state, index);
    if (type == Platform::Lua::TypeNil) {
        return names;
    }
    if (type != Platform::Lua::TypeTable) {
        names.push_back(nameAt(state, index));
        return names;
    }
    lua().lua_pushnil(state);
    while (lua().lua_next(state, index)) {
        names.push_back(nameAt(state, -1));
        lua().lua_settop(state, -2);
    }
    return names;
}

// The numbers padded with zeros to whole vectors of four.
std::vector<float> readConstants(State* state, int index) {
    std::vector<float> values;
    lua().lua_pushnil(state);
    while (lua().lua_next(state, index)) {
        values.push_back(float(lua().lua_tonumber(state, -1)));
        lua().lua_settop(state, -2);
    }
    // Rounds the count up to a multiple of four, the 16 bytes in which Direct3D measures constant
    // buffers: 5 numbers become (5 + 3) / 4 * 4 = 8, while 4 stay 4.
    values.resize((values.size() + 3) / 4 * 4, 0.0f);
    return values;
}

// --- buffers ----------------------------------------------------------------------------------------

// One named buffer as a shader sees it, for one call; holds a cache entry alive until the call ends.
struct ShaderBuffer {
    // Set for cached buffers alone. The view refers to it by raw pointer, so it is declared first
    // and is therefore destroyed after the view.
    std::shared_ptr<Media::ResourceBuffer> entry;
    std::unique_ptr<Media::ShaderBufferInstance> view;

    // Identifies a buffer by its target and not by name, so two views made for the same buffer are
    // recognised as one.
    const void* identity() const { return view->getTarget(); }
    bool hasPixels() const { return view->getWidth() > 0 && view->getHeight() > 0; }
};
using BufferList = std::vector<ShaderBuffer>;

// The reading look-up: never makes a buffer, knows no aliases, and logs a name that finds nothing.
BufferList findBuffers(LuaInstance& run, const std::vector<std::string>& names) {
    // A name that finds nothing leaves no gap: the buffers after it move up, so of "object", a
    // missing cache name and "framebuffer" the last takes slot 1. Callers check the number found,
    // not the number of names.
    BufferList buffers;
    for (const std::string& name : names) {
        ShaderBuffer buffer;
        Media::RenderBuffer* render = nullptr;
        if (name == "object") {
            render = run.buffer();
        } else if (name == "tempbuffer" || name.starts_with("cache:")) {
            Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
            buffer.entry = cache ? cache->get(name) : nullptr;
        } else if (name == "framebuffer") {
            render = run.getRenderVideoTarget().view.frame;
        }
        if (render) {
            buffer.view = std::make_unique<Media::ShaderRenderBuffer>(render);
        } else if (buffer.entry) {
            buffer.view = std::make_unique<Media::ShaderResourceBuffer>(buffer.entry.get());
        } else {
            System::Log::script(run.record().name, u"invalid buffer type. name=%s",
                                System::toWideString(name).c_str());
            continue;
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// The pixel cache reads the object image or the frame buffer; a shader that writes its source makes it stale.
void dropStalePixels(LuaInstance& run, const BufferList& outputs) {
    for (const ShaderBuffer& output : outputs) {
        if (run.pixels.cacheSource && output.identity() == run.pixels.cacheSource) {
            run.pixels.dropCache();
        }
    }
}

// The view an input is read through: a copy taken now when the call also writes that buffer.
std::shared_ptr<Gpu::View> inputView(ShaderBuffer& input, const BufferList& outputs) {
    // A buffer without pixels yields a null view, which the callers still bind, so the inputs
    // after it keep their slot numbers.
    if (!input.hasPixels()) {
        return nullptr;
    }
    // Direct3D does not let a resource be read as a texture while it is bound for writing. The
    // copy holds the pixels from before the run, so a shader may read its own target.
    for (const ShaderBuffer& output : outputs) {
        if (output.identity() == input.identity()) {
            return input.view->getCopyShaderResourceView();
        }
    }
    return input.view->getShaderResourceView();
}

std::unique_ptr<Media::ConstantBufferCommon> makeConstants(const std::vector<float>& values) {
    if (values.empty()) {
        return nullptr;
    }
    auto constants = std::make_unique<Media::ConstantBufferCommon>();
    constants->create(values.data(), uint32_t(values.size() * sizeof(float)));
    return constants;
}

// --- states -----------------------------------------------------------------------------------------

struct NamedState {
    std::string_view name;
    // Position in the shared state list that blendState or samplerState reads, so the tables below
    // must change whenever the order of those lists does.
    size_t index;
};

constexpr NamedState BlendModes[] = {{"copy", 4}, {"draw", 0}, {"mask", 8}, {"add", 12}};
constexpr NamedState SamplerTypes[] = {{"clip", 0}, {"clamp", 1}, {"loop", 2}, {"mirror", 3}, {"dot", 5}};

template <size_t N>
size_t stateIndex(const NamedState (&table)[N], std::string_view name, const char* failure) {
    for (const NamedState& entry : table) {
        if (entry.name == name) {
            return entry.index;
        }
    }
    throw std::runtime_error(failure);
}

// The texture and storage slots the device offers a shader.
void checkSlots(const BufferList& inputs, const BufferList& outputs, size_t outputSlots) {
    // A pixel shader passes 1 output slot, a compute shader the storage slot count; both share the
    // texture limit. It runs before binding, so the slot counters in the drawing functions stay
    // within range.
    if (outputs.size() > outputSlots) {
        throw std::runtime_error("invalid shader output parameter");
    }
    if (inputs.size() > Gpu::Binding::textureCount) {
        throw std::runtime_error("invalid shader input parameter");
    }
}

// The script effect's shader list; a run of any other effect has none.
Effect::ScriptEffect::CommonResource* shaderSource(LuaInstance& run) {
    const auto* script = dynamic_cast<const Effect::ScriptEffect*>(&run.getEffect());
    return script ? script->resource().get() : nullptr;
}

[[noreturn]] void invalidShaderName() {
    throw std::runtime_error("invalid shader name");
}

// --- drawing ----------------------------------------------------------------------------------------

// Unbinds what a call bound, also when a step fails.
class Unbinder {
public:
    Unbinder(Gpu::Context& context, Gpu::ShaderStage stage) : context(context), stage(stage) {}
    ~Unbinder() {
        // Clears slots 0 up to the counts, which the drawing functions raise as they bind. The
        // sampler is left in place, in step with the service cache's record of it.
        for (uint32_t slot = 0; slot < textures; ++slot) {
            context.setShaderResource(stage, slot, nullptr);
        }
        for (uint32_t slot = 0; slot < storage; ++slot) {
            context.setComputeUnorderedAccess(slot, nullptr);
        }
        if (target) {
            context.setRenderTargets({}, {}, 0, 0);
        }
    }
    Unbinder(const Unbinder&) = delete;
    Unbinder& operator=(const Unbinder&) = delete;

    uint32_t textures = 0;
    uint32_t storage = 0;
    bool target = false;

private:
    Gpu::Context& context;
    Gpu::ShaderStage stage;
};

// A script's GPU work ends within this or fails its object; the shaders' loop limit ends it on the device
// later in any case.
constexpr std::chrono::seconds ShaderTimeLimit{5};

void finishScriptWork(Gpu::Context& context) {
    // Waits for the device instead of returning at once, so that finished work no longer needs the
    // views and constants when they are released. On a timeout the exception unwinds through the
    // caller's Unbinder, which still clears the slots.
    if (!context.finishWithin(ShaderTimeLimit)) {
        throw std::runtime_error("shader time limit exceeded.");
    }
}

struct PixelCall {
    // None of these pointers is owned; the objects must outlive the draw, which is why pixelshader
    // keeps the constants in a local of its own.
    Media::PixelShader* shader = nullptr;
    const Media::ConstantBufferCommon* constants = nullptr;
    const Media::BlendState* blend = nullptr;     // null: the replacing state
    const Media::SamplerState* sampler = nullptr; // null: slot s0 as it is
};

void drawPixelShader(const PixelCall& call, BufferList& targets, BufferList& inputs) {
    ShaderBuffer& target = targets.front();
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    Gpu::Context& context = *service.context;
    // The service records the sampler last set in slot 0. Setting and record must change together,
    // or a later draw would skip a sampler it needs.
    if (call.sampler && service.cache().currentSampler != call.sampler) {
        context.setSampler(Gpu::ShaderStage::Pixel, 0, call.sampler->sampler);
        service.cache().currentSampler = call.sampler;
    }
    if (call.constants) {
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, call.constants->buffer);
    }
    if (!target.hasPixels()) {
        return;
    }
    Unbinder unbind(context, Gpu::ShaderStage::Pixel);
    target.view->setRenderTarget();
    unbind.target = true;
    for (ShaderBuffer& input : inputs) {
        context.setShaderResource(Gpu::ShaderStage::Pixel, unbind.textures++, inputView(input, targets));
    }
    call.shader->binder(*call.shader, call.blend, nullptr);
    finishScriptWork(context);
}

// Threads beyond the outputs do nothing a script needs: a dispatch covers at most the largest output,
// each side rounded up to whole groups, whichever way the script lays its groups out.
void checkDispatchSize(const Media::ComputeShader& shader, const BufferList& outputs,
                       const uint32_t groups[3]) {
    double width = 0;
    double height = 0;
    for (const ShaderBuffer& output : outputs) {
        width = std::max(width, double(output.view->getWidth()));
        height = std::max(height, double(output.view->getHeight()));
    }
    const uint32_t* size = shader.shader->reflection().localSize;
    const double side = std::max({size[0], size[1], size[2]});
    // Computed in double because three counts of up to 65535 times the group size overflow 32
    // bits. With a 1920x1080 output and groups of 8x8x1 the limit is 1928 * 1088 = 2097664
    // threads; 240x135x1 groups make 2073600 and pass, 480x135x1 make 4147200 and throw.
    const double threads = double(groups[0]) * groups[1] * groups[2] * size[0] * size[1] * size[2];
    if (threads > (width + side) * (height + side)) {
        throw std::runtime_error("invalid shader thread group count");
    }
}

void dispatchComputeShader(Media::ComputeShader& shader, const Media::ConstantBufferCommon* constants,
                           BufferList& outputs, BufferList& inputs, const uint32_t groups[3]) {
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    Gpu::Context& context = *service.context;
    if (constants) {
        context.setConstantBuffer(Gpu::ShaderStage::Compute, 0, constants->buffer);
    }
    Unbinder unbind(context, Gpu::ShaderStage::Compute);
    for (ShaderBuffer& output : outputs) {
        // An output without pixels binds null but still uses up its slot, so the outputs after it
        // keep their numbers.
        context.setComputeUnorderedAccess(
            unbind.storage++, output.hasPixels() ? output.view->getUnorderedAccessView() : nullptr);
    }
    for (ShaderBuffer& input : inputs) {
        context.setShaderResource(Gpu::ShaderStage::Compute, unbind.textures++, inputView(input, outputs));
    }
    shader.dispatch(groups[0], groups[1], groups[2]);
    finishScriptWork(context);
}

Media::SamplerState* samplerState(size_t index) {
    return (*Resource::sharedShaderLists().samplerStates)[index].createResource().get();
}

Media::BlendState* blendState(size_t index) {
    return (*Resource::sharedShaderLists().blendStates)[index].createResource().get();
}

// obj.pixelshader(name, target, inputs [, constants [, blend [, sampler]]])
int pixelshader(State* state) {
    // Taken before anything is pushed, since it decides which optional arguments were given.
    // Constants may be skipped with nil, but a nil blend or sampler raises, because their text is
    // checked whenever the position is filled.
    const int count = lua().lua_gettop(state);
    const std::string_view name = textArgument(state, 1);
    checkBufferList(state, 2);
    checkBufferList(state, 3);
    const bool hasConstants = count >= 4 && checkConstants(state, 4, "pixelshader");
    const std::string_view blendName = count >= 5 ? textArgument(state, 5) : std::string_view();
    const std::string_view samplerName = count >= 6 ? textArgument(state, 6) : std::string_view();
    return luaApiFunction(state, [&](LuaInstance& run) {
        Effect::ScriptEffect::CommonResource* source = shaderSource(run);
        PixelCall call;
        call.shader = source ? source->findPixelShader(std::string(name)) : nullptr;
        if (!call.shader) {
            invalidShaderName();
        }
        BufferList targets = findBuffers(run, listNames(state, 2));
        // Counts the buffers found, so nil and a single name that finds nothing both fail here;
        // drawPixelShader relies on it when it takes the front of the list.
        if (targets.size() != 1) {
            throw std::runtime_error("invalid shader output parameter");
        }
        dropStalePixels(run, targets);
        BufferList inputs = findBuffers(run, listNames(state, 3));
        checkSlots(inputs, targets, 1);
        const auto constants = makeConstants(hasConstants ? readConstants(state, 4) : std::vector<float>());
        call.constants = constants.get();
        if (count >= 5) {
            call.blend = blendState(stateIndex(BlendModes, blendName, "invalid shader blend mode"));
        }
        if (count >= 6) {
            call.sampler = samplerState(stateIndex(SamplerTypes, samplerName, "invalid shader sampler type"));
        }
        drawPixelShader(call, targets, inputs);
        return 0;
    });
}

// obj.computeshader(name, outputs, inputs [, constants [, x [, y [, z]]]])
int computeshader(State* state) {
    const int count = lua().lua_gettop(state);
    const std::string_view name = textArgument(state, 1);
    checkBufferList(state, 2);
    checkBufferList(state, 3);
    const bool hasConstants = count >= 4 && checkConstants(state, 4, "computeshader");
    // Missing trailing counts become 1, so a script that gives x = 16 alone dispatches 16x1x1
    // groups.
    const uint32_t groups[3] = {groupCount(state, 5), groupCount(state, 6), groupCount(state, 7)};
    return luaApiFunction(state, [&](LuaInstance& run) {
        Effect::ScriptEffect::CommonResource* source = shaderSource(run);
        Media::ComputeShader* shader = source ? source->findComputeShader(std::string(name)) : nullptr;
        if (!shader) {
            invalidShaderName();
        }
        BufferList outputs = findBuffers(run, listNames(state, 2));
        if (outputs.empty()) {
            throw std::runtime_error("invalid shader output parameter");
        }
        dropStalePixels(run, outputs);
        BufferList inputs = findBuffers(run, listNames(state, 3));
        checkSlots(inputs, outputs, Gpu::Binding::storageImageCount);
        checkDispatchSize(*shader, outputs, groups);
        const auto constants = makeConstants(hasConstants ? readConstants(state, 4) : std::vector<float>());
        dispatchComputeShader(*shader, constants.get(), outputs, inputs, groups);
        return 0;
    });
}

// Ends with a pair of nulls instead of a length, so new functions go above it.
constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"pixelshader", pixelshader},
    {"computeshader", computeshader},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily shaderFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
