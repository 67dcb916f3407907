/*
 * Reads, writes and copies single pixels for a script, and moves, clears and copies whole pictures
 * between the object image, the frame cache, the frame buffer and image files. pixeloption stores
 * the colour form, the read source, the write target and the blend in the run's PixelState, and
 * the later pixel calls work by them. getpixel reads from a copy held in main memory, while
 * putpixel and copypixel run small compute programs. Scripts deal in straight colour and the
 * pictures hold premultiplied colour, so values are converted on the way in and out.
 */
#include "core/Log.h"
#include "core/Text.h"
#include "media/Buffers.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/ResourceConvert.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "script/LuaApi.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Single pixels and whole pictures of the object image, the frame cache and the frame buffer.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// How a colour travels to and from a script. Col is a packed 0xRRGGBB integer plus an alpha from 0
// to 1, two values; Rgb is four integers where 255 is full; Yc is four integers where 4096 is
// full.
enum PixelType : uint32_t { Col = 0, Rgb = 1, Yc = 2 };

const Api& lua() {
    return *ScriptContext::current().api;
}

// Keeps the low 32 bits, so an argument outside the 32-bit range wraps around instead of raising
// an error.
int32_t int32Argument(State* state, int index) {
    return static_cast<int32_t>(lua().luaL_checkinteger(state, index));
}

// The view points into Lua's own string and holds while the argument stays on the stack, so it
// must not be kept past the call.
std::string_view textArgument(State* state, int index) {
    size_t length = 0;
    const char* text = lua().luaL_checklstring(state, index, &length);
    return {text, length};
}

// Case-sensitive: "YC" is the colour form.
uint32_t pixelType(std::string_view name) {
    if (name == "rgb") {
        return Rgb;
    }
    return name == "yc" ? Yc : Col;
}

// Any other text, a misspelled one included, counts as the object image in pixeloption.
bool namesFrame(std::string_view name) {
    return name == "framebuffer" || name == "frm";
}

// The frame buffer needs an effect run; the object image is there for every run.
Media::RenderBuffer* pixelBuffer(LuaInstance& run, bool frame) {
    return frame ? run.getRenderVideoTarget().view.frame : run.buffer();
}

bool hasPixels(const Media::RenderBuffer* buffer) {
    return buffer && buffer->width > 0 && buffer->height > 0;
}

Shader::ShaderList& shaderList() {
    Shader::ShaderList* list = Resource::sharedShaderLists().shaderList;
    assert(list && "the shared shader list is registered before a script draws");
    return *list;
}

// The straight-colour copy of `source`, read back again only when the source or its size changed. The
// object image changes with every picture the run puts in, wherever the new one lies.
const Media::ImageBuffer& pixelCache(const LuaInstance& run, PixelState& pixels,
                                     Media::RenderBuffer& source) {
    // The change count is compared for the object image alone. A copy of the frame buffer lasts
    // until the source or its size changes or the cache is dropped.
    const bool object = &source == run.buffer();
    const bool valid = pixels.cache && pixels.cacheSource == &source && pixels.cache->width == source.width &&
                       pixels.cache->height == source.height &&
                       (!object || pixels.cacheChanges == run.bufferChanges());
    if (!valid) {
        // With this format the four bytes of a pixel, loaded as one little-endian integer, read
        // 0xAARRGGBB, the layout pushPixel takes apart.
        pixels.cache = source.readImage(Media::Dxgi::B8G8R8A8_UNORM, true);
        pixels.cacheSource = &source;
        pixels.cacheChanges = run.bufferChanges();
    }
    return *pixels.cache;
}

void pushWidthHeight(State* state, const Media::RenderBuffer* buffer) {
    lua().lua_pushinteger(state, buffer ? buffer->width : 0);
    lua().lua_pushinteger(state, buffer ? buffer->height : 0);
}

int pushPixel(State* state, uint32_t type, uint32_t p) {
    // For p = 0x80FF4000 this gives b = 0, g = 64, r = 255 and a = 128. As Col the script receives
    // 0xFF4000 and about 0.502.
    const uint32_t b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255, a = p >> 24;
    if (type == Col) {
        lua().lua_pushinteger(state, p & 0xFFFFFF);
        lua().lua_pushnumber(state, a / 255.0);
        return 2;
    }
    if (type == Rgb) {
        for (uint32_t value : {r, g, b, a}) {
            lua().lua_pushinteger(state, value);
        }
        return 4;
    }
    // Scales 0..255 to 0..4096 and rounds to the nearest integer. White gives y = 4096 with cb and
    // cr 0. Pure red gives y = 1225, cb = -692 and cr = 2048, so the two colour differences can be
    // negative.
    const float f = 4096.0f / 255.0f;
    const float rf = float(r) * f, gf = float(g) * f, bf = float(b) * f;
    const float y = rf * 0.299f + gf * 0.587f + bf * 0.114f;
    const float cb = (gf * -0.331f - rf * 0.169f) + bf * 0.5f;
    const float cr = (rf * 0.5f - gf * 0.419f) - bf * 0.081f;
    for (float value : {y, cb, cr, float(a) * f}) {
        lua().lua_pushinteger(state, std::lroundf(value));
    }
    return 4;
}

int pixeloption(State* state) {
    const std::string_view name = textArgument(state, 1);
    if (name == "blend") {
        const bool given = lua().lua_gettop(state) >= 2;
        // Leaving the number out stores -1, which putpixel and copypixel pass on to their programs
        // like any other blend.
        const int32_t blend = given ? int32Argument(state, 2) : -1;
        return luaApiFunction(state, [&](LuaInstance& run) {
            run.pixels.blend = blend;
            return 0;
        });
    }
    // Comes before argument 2 is read, so an unknown option is reported as unsupported even when
    // it has no value.
    if (name != "type" && name != "get" && name != "put") {
        return lua().luaL_error(state, "unsupported");
    }
    const std::string_view value = textArgument(state, 2);
    return luaApiFunction(state, [&](LuaInstance& run) {
        PixelState& pixels = run.pixels;
        if (name == "type") {
            pixels.type = pixelType(value);
        } else if (name == "get") {
            pixels.getFrame = namesFrame(value);
            // The cached copy belongs to the old read source. Choosing the same source again also
            // forces a fresh reading.
            pixels.dropCache();
        } else {
            pixels.putFrame = namesFrame(value);
        }
        return 0;
    });
}

int getpixel(State* state) {
    const int count = lua().lua_gettop(state);
    const int32_t x = count >= 1 ? int32Argument(state, 1) : 0;
    const int32_t y = count >= 2 ? int32Argument(state, 2) : 0;
    const bool typeGiven = count >= 3;
    // A type given here holds for this call and is not stored; without one the run's own type
    // applies.
    const uint32_t type = typeGiven ? pixelType(textArgument(state, 3)) : Col;
    return luaApiFunction(state, [&](LuaInstance& run) {
        PixelState& pixels = run.pixels;
        Media::RenderBuffer* source = pixelBuffer(run, pixels.getFrame);
        // Without arguments the call asks for the size. This stands before the pixel test so that
        // a missing buffer answers 0, 0 instead of returning nothing.
        if (count == 0) {
            pushWidthHeight(state, source);
            return 2;
        }
        if (!hasPixels(source)) {
            return 0;
        }
        const Media::ImageBuffer& cache = pixelCache(run, pixels, *source);
        // A position outside takes the nearest edge pixel: in a picture 100 wide, x = -5 reads
        // column 0 and x = 100 reads column 99. hasPixels has ruled out a width of 0, which would
        // leave clamp an upper bound of -1.
        const int32_t cx = std::clamp(x, 0, int32_t(source->width) - 1);
        const int32_t cy = std::clamp(y, 0, int32_t(source->height) - 1);
        uint32_t p = 0;
        std::memcpy(&p, cache.row(uint32_t(cy)) + size_t(cx) * 4, 4);
        return pushPixel(state, typeGiven ? type : pixels.type, p);
    });
}

// The straight colour of obj.putpixel's arguments from index 3, premultiplied.
std::array<float, 4> putColour(State* state, uint32_t type) {
    std::array<float, 4> c{};
    if (type == Col) {
        // Here alpha is a fraction in argument 4, unlike the integers of the other two forms. It
        // is not clamped.
        const auto colour = static_cast<uint32_t>(lua().luaL_checkinteger(state, 3));
        c = {float((colour >> 16) & 255) / 255, float((colour >> 8) & 255) / 255, float(colour & 255) / 255,
             float(lua().luaL_checknumber(state, 4))};
    } else if (type == Rgb) {
        for (int i = 0; i < 4; ++i) {
            c[size_t(i)] = float(lua().luaL_checkinteger(state, 3 + i)) / 255;
        }
    } else {
        const double y = double(lua().luaL_checkinteger(state, 3));
        const double cb = double(lua().luaL_checkinteger(state, 4));
        const double cr = double(lua().luaL_checkinteger(state, 5));
        const double alpha = double(lua().luaL_checkinteger(state, 6));
        // Reverses pushPixel's Yc form and rounds to whole 8-bit steps, which absorbs the error of
        // the short coefficients. The red from there, y = 1225, cb = -692, cr = 2048, comes to
        // about 255.02, 0.05 and -0.08, and so to 255, 0 and 0 again.
        const double k = 255.0 / 4096.0;
        c = {float(std::lround((y + 1.402 * cr) * k)) / 255,
             float(std::lround((y - 0.344 * cb - 0.714 * cr) * k)) / 255,
             float(std::lround((y + 1.772 * cb) * k)) / 255,
             float(std::lroundf(float(alpha) * float(k))) / 255};
    }
    // Pure red at alpha 0.5 becomes (0.5, 0, 0, 0.5).
    return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
}

// Runs one of the one-pixel compute programs on the put target (u0) and, when given, a second
// source (u1); the draw scope covers only the binds and the dispatch.
template <class Block>
void dispatchPixel(Media::ComputeShader& program, const Block& block, Media::RenderBuffer& target,
                   Media::RenderBuffer* source) {
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Media::ConstantBufferCommon constants;
    // Direct3D wants constant buffer sizes in multiples of 16 bytes: 20 would become 32, while 32
    // stays.
    constants.create(&block, uint32_t((sizeof block + 15) / 16 * 16));
    const std::shared_ptr<Gpu::View>& targetView = target.createUnorderedAccessView();
    const std::shared_ptr<Gpu::View>* sourceView = source ? &source->createUnorderedAccessView() : nullptr;
    Media::Direct3DService::DrawScope scope(service);
    service.context->setComputeUnorderedAccess(0, targetView);
    if (sourceView) {
        service.context->setComputeUnorderedAccess(1, *sourceView);
    }
    service.context->setConstantBuffer(Gpu::ShaderStage::Compute, 0, constants.buffer);
    program.dispatch(1, 1, 1);
    // Direct3D does not let a picture be read as a shader input while it is bound for unordered
    // access, so the slots are emptied for the draws that follow.
    service.context->setComputeUnorderedAccess(0, nullptr);
    if (sourceView) {
        service.context->setComputeUnorderedAccess(1, nullptr);
    }
}

int putpixel(State* state) {
    const int count = lua().lua_gettop(state);
    const int32_t x = count >= 1 ? int32Argument(state, 1) : 0;
    // Unlike getpixel, a given x demands a y: with one argument alone this raises the error for
    // argument 2.
    const int32_t y = count >= 1 ? int32Argument(state, 2) : 0;
    // Outside a run the type does not matter: the call fails below.
    const LuaInstance* current = LuaInstance::current();
    // Read ahead of luaApiFunction because a bad argument raises a Lua error, yet the number of
    // arguments depends on the run's type. That is why the current run is looked up early.
    const std::array<float, 4> colour =
        count >= 1 ? putColour(state, current ? current->pixels.type : Col) : std::array<float, 4>{};
    return luaApiFunction(state, [&](LuaInstance& run) {
        Media::RenderBuffer* target = pixelBuffer(run, run.pixels.putFrame);
        if (count == 0) {
            pushWidthHeight(state, target);
            return 2;
        }
        if (!hasPixels(target)) {
            return 0;
        }
        // The position goes to the program as given; it is not clamped as in getpixel.
        const Shader::PutPixelConstants block{
            {colour[0], colour[1], colour[2], colour[3]}, {x, y}, run.pixels.blend, 0};
        dispatchPixel(shaderList().putPixel, block, *target, nullptr);
        return 0;
    });
}

int copypixel(State* state) {
    const int32_t dx = int32Argument(state, 1), dy = int32Argument(state, 2);
    const int32_t sx = int32Argument(state, 3), sy = int32Argument(state, 4);
    return luaApiFunction(state, [&](LuaInstance& run) {
        Media::RenderBuffer* target = pixelBuffer(run, run.pixels.putFrame);
        if (!hasPixels(target)) {
            return 0;
        }
        const Shader::CopyPixelConstants block{{dx, dy}, {sx, sy}, run.pixels.blend, {}};
        Media::RenderBuffer* source = pixelBuffer(run, run.pixels.getFrame);
        // With source and target the same, one view serves for both reading and writing, so a
        // separate program is used that needs no second slot.
        if (source == target) {
            dispatchPixel(shaderList().copyPixelWithin, block, *target, nullptr);
            return 0;
        }
        if (hasPixels(source)) {
            dispatchPixel(shaderList().copyPixel, block, *target, source);
        }
        return 0;
    });
}

// --- whole pictures by name -----------------------------------------------------------------------

constexpr int TypeFullUserdata = 7;

bool isCacheName(std::string_view name) {
    return name == "tempbuffer" || name.starts_with("cache:");
}

// A picture a script named: the object image or the frame buffer, or an entry of the frame cache.
struct NamedBuffer {
    // At most one of the two is set. render is borrowed from the run, while resource shares
    // ownership and keeps an entry alive even if the cache lets it go. width, height and
    // shaderView dereference one of them, so found or hasPixels must hold first.
    Media::RenderBuffer* render = nullptr;
    std::shared_ptr<Media::ResourceBuffer> resource;

    bool found() const { return render || resource; }
    uint32_t width() const { return render ? render->width : resource->width; }
    uint32_t height() const { return render ? render->height : resource->height; }
    bool hasPixels() const { return found() && width() > 0 && height() > 0; }
    std::shared_ptr<Gpu::View> shaderView() const {
        if (render) {
            return render->createShaderResourceView();
        }
        if (!resource->shaderResourceView) {
            resource->createShaderResourceView();
        }
        return resource->shaderResourceView;
    }
};

void logScript(const LuaInstance& run, const char16_t* format, std::string_view text) {
    System::Log::script(run.record().name, format, System::toWideString(std::string(text)).c_str());
}

// The picture of that name as it is; never makes one. Logs the name it finds nothing for when `report`.
NamedBuffer findBuffer(LuaInstance& run, std::string_view name, bool report) {
    // An unknown name and a known one without a picture both come back empty and share one log
    // line, so callers test the result and not the name.
    NamedBuffer buffer;
    if (name == "object") {
        buffer.render = run.buffer();
    } else if (isCacheName(name)) {
        Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
        buffer.resource = cache ? cache->get(std::string(name)) : nullptr;
    } else if (name == "framebuffer") {
        buffer.render = run.getRenderVideoTarget().view.frame;
    }
    if (!buffer.found() && report) {
        logScript(run, u"invalid buffer type. name=%s", name);
    }
    return buffer;
}

// The picture of that name at exactly that size, made or replaced when it has another; the frame
// buffer is never resized.
NamedBuffer writableBuffer(LuaInstance& run, std::string_view name, uint32_t width, uint32_t height) {
    NamedBuffer buffer;
    if (name == "object") {
        Media::RenderBuffer* image = run.buffer();
        // An image of the right size is reused and written in place. Otherwise an empty one takes
        // over, and the old pixels are not carried across, as the caller overwrites the whole
        // picture.
        if (!image || image->width != width || image->height != height) {
            auto made = std::make_unique<Media::RenderBuffer>();
            made->format = Media::Direct3DService::Get().pixelFormat;
            made->createTexture2D(width, height);
            run.replaceBuffer(std::move(made));
        }
        // Asked for again because `image` may still point to the buffer that was just replaced.
        buffer.render = run.buffer();
    } else if (isCacheName(name)) {
        Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
        const std::string key(name);
        buffer.resource = cache ? cache->get(key) : nullptr;
        if (!buffer.resource || buffer.resource->width != width || buffer.resource->height != height) {
            // Kept here even when the cache drops it at once: this call still writes it.
            buffer.resource = std::make_shared<Media::ResourceBuffer>(width, height);
            if (cache) {
                cache->put(key, buffer.resource, uint64_t(width) * height);
            }
        }
    } else if (name == "framebuffer") {
        Media::RenderBuffer* frame = run.getRenderVideoTarget().view.frame;
        // Comes back empty after the log line, also when there is no frame at all; the caller's
        // hasPixels test then ends the call.
        if (!frame || frame->width != width || frame->height != height) {
            System::Log::script(run.record().name, u"different buffer size");
            return buffer;
        }
        buffer.render = frame;
    } else {
        logScript(run, u"invalid buffer type. name=%s", name);
    }
    return buffer;
}

// 0 for a format name it does not know, after its log line.
uint32_t dataFormat(const LuaInstance& run, bool given, std::string_view name) {
    if (!given || name == "rgba") {
        return Media::Dxgi::R8G8B8A8_UNORM;
    }
    if (name == "bgra") {
        return Media::Dxgi::B8G8R8A8_UNORM;
    }
    logScript(run, u"invalid format type. name=%s", name);
    return 0;
}

int getpixeldata(State* state) {
    const std::string_view name = textArgument(state, 1);
    const bool formatGiven = lua().lua_gettop(state) >= 2;
    const std::string_view formatName = formatGiven ? textArgument(state, 2) : std::string_view();
    uint32_t format = 0, width = 0, height = 0;
    // The work is split into two runs around the allocation. This one settles format and size and
    // gives 0 when the picture is missing, empty or asked for in an unknown format, in which case
    // the script receives no values.
    const int found = luaApiFunction(state, [&](LuaInstance& run) {
        const NamedBuffer buffer = findBuffer(run, name, true);
        if (!buffer.hasPixels()) {
            return 0;
        }
        format = dataFormat(run, formatGiven, formatName);
        width = buffer.width();
        height = buffer.height();
        return format ? 1 : 0;
    });
    if (!found) {
        return 0;
    }
    // Made here, where nothing with a destructor is alive, as it may raise Lua's memory error.
    auto* data = static_cast<uint8_t*>(lua().lua_newuserdata(state, size_t(width) * height * 4));
    luaApiFunction(state, [&](LuaInstance& run) {
        Media::RenderBuffer straight;
        straight.format = format;
        straight.createTexture2D(width, height);
        // Looked up a second time because the first handle ended with its callback, and silently
        // because that lookup has done the logging.
        shaderList().unpremultiply.drawViewToRenderBuffer(straight,
                                                          findBuffer(run, name, false).shaderView());
        straight.copyToRGBA(data);
        return 0;
    });
    // The block already lies on the stack, so the script receives data, width and height in that
    // order.
    lua().lua_pushinteger(state, width);
    lua().lua_pushinteger(state, height);
    return 3;
}

int putpixeldata(State* state) {
    const std::string_view name = textArgument(state, 1);
    // True for full and light userdata alike. A light one carries no length, counts as 0 bytes
    // below and is refused once width and height are positive.
    if (!lua().lua_isuserdata(state, 2)) {
        return lua().luaL_error(state, "invalid userdata");
    }
    const void* data = lua().lua_touserdata(state, 2);
    if (!data) {
        return 0;
    }
    const int64_t width = lua().luaL_checkinteger(state, 3);
    const int64_t height = lua().luaL_checkinteger(state, 4);
    const bool formatGiven = lua().lua_gettop(state) >= 5;
    const std::string_view formatName = formatGiven ? textArgument(state, 5) : std::string_view();
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // The picture reads width × height × 4 bytes: a shorter block is refused, not read past its end.
    const size_t size = lua().lua_type(state, 2) == TypeFullUserdata ? lua().lua_objlen(state, 2) : 0;
    // The sides are tested first, so the product is formed just for sides within the maximum. A
    // 100 × 50 picture needs a block of at least 20000 bytes; a longer one is accepted and its
    // rest ignored.
    if (width > int64_t(Media::ResourceBuffer::maxSize) || height > int64_t(Media::ResourceBuffer::maxSize) ||
        uint64_t(width) * uint64_t(height) * 4 > size) {
        return lua().luaL_error(state, "invalid userdata");
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        const uint32_t format = dataFormat(run, formatGiven, formatName);
        if (!format) {
            return 0;
        }
        const NamedBuffer target = writableBuffer(run, name, uint32_t(width), uint32_t(height));
        if (!target.hasPixels()) {
            return 0;
        }
        Media::ResourceBuffer upload(0, 0);
        upload.copyFromRGBA(format, data, uint32_t(width), uint32_t(height));
        if (target.render) {
            shaderList().premultiply.drawToRenderBuffer(*target.render, upload);
        } else {
            shaderList().premultiply.drawToResourceBuffer(*target.resource, upload);
        }
        // An image of equal size is written in place, so its address and size do not show that the
        // pixels changed: the copy getpixel uses must be dropped by hand. The object variables are
        // passed through get and set, in that order, as the image may also be a new one.
        if (name == "object") {
            run.getObjectVariables();
            run.setObjectVariables();
            run.pixels.dropCache();
        }
        return 0;
    });
}

void clearRenderBuffer(Media::RenderBuffer& buffer, const float colour[4]) {
    if (!buffer.renderTargetView) {
        buffer.createRenderTargetView();
    }
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    service.context->clearRenderTarget(*buffer.renderTargetView, colour);
}

int clearbuffer(State* state) {
    const std::string_view name = textArgument(state, 1);
    std::array<float, 4> colour{};
    // Without a colour the buffer becomes fully transparent. A given colour is opaque: 0xFF8000
    // clears to about (1, 0.502, 0, 1).
    if (lua().lua_gettop(state) >= 2) {
        const auto value = static_cast<uint32_t>(lua().luaL_checkinteger(state, 2));
        colour = {float((value >> 16) & 255) / 255, float((value >> 8) & 255) / 255, float(value & 255) / 255,
                  1};
    }
    // No aliases here: "tmp" is no buffer.
    if (name != "object" && name != "framebuffer" && !isCacheName(name)) {
        return lua().luaL_error(state, "invalid buffer type. target");
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        // The name has been checked, so an empty result means there is no such picture yet, and
        // nothing is done or logged.
        const NamedBuffer buffer = findBuffer(run, name, false);
        if (buffer.render) {
            clearRenderBuffer(*buffer.render, colour.data());
        } else if (buffer.resource) {
            buffer.resource->clear(colour.data());
        }
        return 0;
    });
}

// --- copies between buffers -----------------------------------------------------------------------

std::string_view fullName(std::string_view name) {
    // The views returned point at literals or at the argument's own text, so nothing here needs
    // freeing.
    if (name == "frm") {
        return "framebuffer";
    }
    if (name == "tmp") {
        return "tempbuffer";
    }
    return name == "obj" ? "object" : name;
}

[[noreturn]] void invalidBuffer() {
    // An exception and not luaL_error: the copy functions hold smart pointers, and unwinding runs
    // their destructors.
    throw std::runtime_error("invalid buffer type");
}

// The frame cache's entry of the destination key at that size, made or replaced by the writing rule.
Media::ResourceBuffer& cacheEntry(LuaInstance& run, std::string_view name, uint32_t width, uint32_t height) {
    // The name must pass isCacheName, as no other branch of writableBuffer fills resource.
    return *writableBuffer(run, name, width, height).resource;
}

// A working-format object image holding a copy of the picture.
void replaceObject(LuaInstance& run, Media::ResourceBuffer& picture) {
    // Makes a new image even when the size is unchanged. It is filled before it is handed over, so
    // the run does not get a half-made picture.
    auto image = std::make_unique<Media::RenderBuffer>();
    image->format = Media::Direct3DService::Get().pixelFormat;
    image->createTexture2D(picture.width, picture.height);
    shaderList().copy.drawToRenderBuffer(*image, picture);
    run.replaceBuffer(std::move(image));
}

bool copyFromFrame(LuaInstance& run, Media::RenderBuffer* frame, std::string_view destination) {
    // The destination is judged before the frame, so a wrong one throws even when there is nothing
    // to copy. The other three sources are tested first and return false if they are missing.
    if (destination != "object" && !isCacheName(destination)) {
        invalidBuffer();
    }
    if (!hasPixels(frame)) {
        return false;
    }
    if (destination == "object") {
        replaceObject(run, *frame->toResourceBuffer(true));
        return true;
    }
    shaderList().copy.drawRenderBufferToResourceBuffer(
        cacheEntry(run, destination, frame->width, frame->height), *frame);
    return true;
}

void requireFrameSize(const Media::RenderBuffer* frame, uint32_t width, uint32_t height) {
    // A missing frame is reported like a wrong size, so callers may dereference the frame
    // afterwards. Unlike writableBuffer this throws, which ends the copy.
    if (!frame || frame->width != width || frame->height != height) {
        throw std::runtime_error("different buffer size");
    }
}

bool copyFromObject(LuaInstance& run, Media::RenderBuffer* frame, std::string_view destination) {
    Media::RenderBuffer* image = run.buffer();
    if (!hasPixels(image)) {
        return false;
    }
    if (destination != "framebuffer" && !isCacheName(destination)) {
        invalidBuffer();
    }
    if (destination == "framebuffer") {
        requireFrameSize(frame, image->width, image->height);
        shaderList().copy.drawViewToRenderBuffer(*frame, image->createShaderResourceView());
        return true;
    }
    shaderList().copy.drawRenderBufferToResourceBuffer(
        cacheEntry(run, destination, image->width, image->height), *image);
    return true;
}

bool copyFromCache(LuaInstance& run, Media::RenderBuffer* frame, std::string_view destination,
                   std::string_view source) {
    Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
    // Holding the entry keeps the source alive while a destination is put into the same cache,
    // which might drop it.
    const std::shared_ptr<Media::ResourceBuffer> entry = cache ? cache->get(std::string(source)) : nullptr;
    if (!entry) {
        return false;
    }
    if (destination != "object" && destination != "framebuffer" && !isCacheName(destination)) {
        invalidBuffer();
    }
    if (destination == "object") {
        replaceObject(run, *entry);
    } else if (destination == "framebuffer") {
        requireFrameSize(frame, entry->width, entry->height);
        shaderList().copy.drawToRenderBuffer(*frame, *entry);
    } else {
        shaderList().copy.drawToResourceBuffer(cacheEntry(run, destination, entry->width, entry->height),
                                               *entry);
    }
    return true;
}

bool copyFromImage(LuaInstance& run, std::string_view destination, std::string_view path) {
    Cache::CacheService* caches = Cache::CacheService::instance();
    const std::shared_ptr<Media::ImageBuffer> file =
        caches ? caches->imageCache().getImage(run.resolveScriptPath(path)) : nullptr;
    // An unreadable file, like a missing cache service, makes the copy return false and is not an
    // error.
    if (!file) {
        return false;
    }
    if (destination != "object" && !isCacheName(destination)) {
        invalidBuffer();
    }
    auto picture = std::make_shared<Media::ResourceBuffer>(0, 0);
    Media::ResourceConvert().convert(*file, *picture);
    if (destination == "object") {
        replaceObject(run, *picture);
        return true;
    }
    Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
    // The converted picture itself becomes the entry, whatever size the old one had, so no second
    // copy is drawn.
    if (cache) {
        cache->put(std::string(destination), picture, uint64_t(picture->width) * picture->height);
    }
    return true;
}

bool copyBuffer(LuaInstance& run, std::string_view destination, std::string_view source) {
    Media::RenderBuffer* frame = run.getRenderVideoTarget().view.frame;
    if (source == "framebuffer") {
        return copyFromFrame(run, frame, destination);
    }
    if (source == "object") {
        return copyFromObject(run, frame, destination);
    }
    if (isCacheName(source)) {
        return copyFromCache(run, frame, destination, source);
    }
    if (source.starts_with("image:")) {
        // Drops the six characters of "image:", so "image:a.png" leaves "a.png" to be resolved as
        // a script path.
        return copyFromImage(run, destination, source.substr(6));
    }
    invalidBuffer();
}

int copybuffer(State* state) {
    const std::string_view destination = fullName(textArgument(state, 1));
    const std::string_view source = fullName(textArgument(state, 2));
    return luaApiFunction(state, [&](LuaInstance& run) {
        const bool copied = copyBuffer(run, destination, source);
        // A run drawing into the frame has a null drawTarget and stays with the frame.
        if (copied && destination == "tempbuffer" && run.drawTarget) {
            // The copy may have made a new temporary buffer: drawing goes on into the current one.
            Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
            run.drawTarget = cache ? cache->get("tempbuffer") : nullptr;
        } else if (copied && destination == "object") {
            // As in putpixeldata, the variables and the cached copy have to follow the new object
            // image.
            run.getObjectVariables();
            run.setObjectVariables();
            run.pixels.dropCache();
        }
        // False means the source had no picture; wrong names and a frame of another size are
        // thrown as errors.
        lua().lua_pushboolean(state, copied);
        return 1;
    });
}

constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"pixeloption", pixeloption}, {"getpixel", getpixel},         {"putpixel", putpixel},
    {"copypixel", copypixel},     {"getpixeldata", getpixeldata}, {"putpixeldata", putpixeldata},
    {"clearbuffer", clearbuffer}, {"copybuffer", copybuffer},     {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily pixelFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
