/*
 * Gives scripts a load call that replaces the image of the object being drawn, and a setfont call
 * whose per-thread settings loadText reads. load looks its first argument up in Kinds, falls back
 * to kindOfSource when that is no kind's name, resets the placement and hands over to one loader
 * with the stack index of that loader's first argument. The loaders read their Lua arguments
 * first, since a wrong one leaves by a long jump, and then work in a luaApiFunction body, where a
 * thrown host error becomes a Lua error. The new image reaches the run through replaceBuffer,
 * directly or by setImage, after which load drops the pixel copy and sets the object variables.
 */
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "media/Color.h"
#include "media/Figure.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ResourceHolder.h"
#include "media/SvgDocument.h"
#include "media/TextDraw.h"
#include "objects/InputPicture.h"
#include "objects/SceneLoad.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "script/LuaApi.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// New object images from sources a script names, and the font the text source draws with.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

// Dereferences the api of the thread's current ScriptContext unchecked, so it needs a context
// whose api is set.
const Api& lua() {
    return *ScriptContext::current().api;
}

// --- font settings --------------------------------------------------------------------------------

struct FontSettings {
    std::u16string name; // empty: the setting DefaultFamily
    float size = 40.0f;
    int32_t decoration = 0;
    Media::Color color1{1, 1, 1, 1};
    Media::Color color2{0, 0, 0, 1};
};

// Per thread: runs of the two languages on two render threads never see each other's.
FontSettings& fontSettings() {
    thread_local FontSettings settings;
    return settings;
}

// One look of the text source; loadText copies the three fields into borderRatio, shadowStrength
// and roundJoins.
struct Decoration {
    float outline;
    float shadow;
    bool rounded;
};

// Indexed by the decoration number of setfont: 3 gives an outline of 0.15 without a shadow.
// Entries 4 and 6 differ only in the rounded joins. The clamp to 0..6 in loadText must follow when
// the length changes.
constexpr std::array<Decoration, 7> Decorations{{
    {0, 0, true},
    {0, 1.0f, true},
    {0, 0.5f, true},
    {0.15f, 0, true},
    {0.075f, 0, true},
    {0.225f, 0, true},
    {0.075f, 0, false},
}};

// Takes 0xRRGGBB and ignores the bits above the lowest 24: 0xFF8000 gives red 255/255 = 1, green
// 128/255, about 0.502, blue 0 and alpha 1.
Media::Color opaqueColor(int64_t rgb) {
    const auto value = static_cast<uint32_t>(rgb);
    return {float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
            float(value & 0xFF) / 255.0f, 1.0f};
}

// A call without arguments changes nothing. Otherwise the name is replaced, and the other settings
// change only when their argument is given: a call with a name and a size keeps the decoration and
// both colours that an earlier call on this thread set.
int setfont(State* state) {
    const int count = lua().lua_gettop(state);
    if (count < 1) {
        return 0;
    }
    // Kept as a bare pointer, since the checks below may still raise; the string stays valid while
    // it is on the Lua stack. It is converted only inside the body.
    const char* name = lua().luaL_checklstring(state, 1, nullptr);
    const double size = count >= 2 ? lua().luaL_checknumber(state, 2) : 0;
    const int64_t decoration = count >= 3 ? lua().luaL_checkinteger(state, 3) : 0;
    const int64_t color1 = count >= 4 ? lua().luaL_checkinteger(state, 4) : 0;
    const int64_t color2 = count >= 5 ? lua().luaL_checkinteger(state, 5) : 0;
    return luaApiFunction(state, [&](LuaInstance&) {
        FontSettings& font = fontSettings();
        font.name = System::toWideString(name);
        if (count >= 2) {
            font.size = static_cast<float>(size);
        }
        if (count >= 3) {
            font.decoration = static_cast<int32_t>(decoration);
        }
        if (count >= 4) {
            font.color1 = opaqueColor(color1);
        }
        if (count >= 5) {
            font.color2 = opaqueColor(color2);
        }
        return 0;
    });
}

// --- the kinds of obj.load ------------------------------------------------------------------------

// The object's time in seconds, as obj.time gives it.
double localTime(const Render::RenderObject& render) {
    const double rate = render.scene ? render.scene->videoRate : 0;
    const double scale = render.scene ? render.scene->videoScale : 0;
    const double secondsPerFrame = rate > 0 ? scale / rate : 0;
    return (render.time - render.objectFrames.start - render.frameOffset) * secondsPerFrame;
}

// Takes over the picture, turns it into a render buffer and makes that the run's image.
void setImage(LuaInstance& run, std::unique_ptr<Media::ResourceBuffer> picture) {
    run.replaceBuffer(Effect::toRenderBuffer(std::move(picture)));
}

// Arguments are width, height and an optional colour. A side below 1 is no error: it takes the
// object's image away.
int loadPlane(State* state, int first) {
    const int count = lua().lua_gettop(state);
    const int64_t width = lua().luaL_checkinteger(state, first);
    const int64_t height = lua().luaL_checkinteger(state, first + 1);
    // -1 marks a colour that was not given; a negative number from the script is treated alike and
    // gives the default Media::Color.
    const int64_t rgb = count >= first + 2 ? lua().luaL_checkinteger(state, first + 2) : -1;
    // Clamping comes before the cast: -5 becomes 0 and not a huge unsigned number, and the product
    // that pictureTooLarge forms stays small enough for 64 bits.
    const auto side = [](int64_t value) {
        return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, Media::ResourceBuffer::maxSize));
    };
    // Raised outside the body, where nothing with a destructor is alive that the long jump would
    // skip.
    if (pictureTooLarge(side(width), side(height))) {
        return lua().luaL_error(state, "%s", PictureTooLargeText);
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        if (width < 1 || height < 1) {
            run.replaceBuffer(nullptr);
            return 0;
        }
        auto picture = std::make_unique<Media::ResourceBuffer>(side(width), side(height));
        const Media::Color color = rgb < 0 ? Media::Color{} : opaqueColor(rgb);
        const float clear[4] = {color.r, color.g, color.b, color.a};
        picture->clear(clear);
        setImage(run, std::move(picture));
        return 0;
    });
}

// A coordinate of a region, clamped into [0, limit].
uint32_t clamped(int64_t value, int64_t limit) {
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, std::max<int64_t>(limit, 0)));
}

// Takes nothing, a flag, a region of four integers, or a region and a flag. An empty range is
// logged and leaves the object's image as it was.
int loadFramebuffer(State* state, int first) {
    const int count = lua().lua_gettop(state);
    // The flag is the last argument, and only the count tells whether it is there. With first at
    // 2, a count of 2 is a flag alone, 5 a region alone and 6 a region with a flag; with 3 or 4
    // neither is read and the whole frame is taken without alpha.
    const bool keepAlpha = (count == first || count == first + 4) && lua().lua_toboolean(state, count);
    const bool region = count >= first + 3;
    std::array<int64_t, 4> area{};
    if (region) {
        for (int i = 0; i < 4; ++i) {
            area[i] = lua().luaL_checkinteger(state, first + i);
        }
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        Media::RenderBuffer* frame = run.getRenderVideoTarget().view.frame;
        // Without a frame both sides are 0, so every range ends up empty and the return below
        // comes before frame is dereferenced.
        const int64_t w = frame ? frame->width : 0, h = frame ? frame->height : 0;
        const uint32_t x = region ? clamped(area[0], w) : 0;
        const uint32_t y = region ? clamped(area[1], h) : 0;
        // The size is limited to what is left beyond the start: in a frame 1920 wide, x 1800 and
        // width 300 give 120. A negative x becomes 0 and does not shorten the width.
        const uint32_t width = region ? clamped(area[2], w - x) : uint32_t(w);
        const uint32_t height = region ? clamped(area[3], h - y) : uint32_t(h);
        if (width == 0 || height == 0) {
            System::Log::script(run.record().name, "invalid framebuffer range");
            return 0;
        }
        std::unique_ptr<Media::ResourceBuffer> copy = frame->toResourceBuffer(keepAlpha);
        // Width is at most w - x, so a full width means x is 0, and likewise for the height. The
        // copy is then the whole result and a second one is spared.
        if (width == copy->width && height == copy->height) {
            setImage(run, std::move(copy));
            return 0;
        }
        auto picture = std::make_unique<Media::ResourceBuffer>(width, height);
        picture->copyRegion(*copy, x, y, width, height);
        setImage(run, std::move(picture));
        return 0;
    });
}

// A single argument after the kind already means a region, so all four integers are then required.
// A missing buffer is an error for the script, while an empty range is only logged and keeps the
// object's image.
int loadTempbuffer(State* state, int first) {
    const bool region = lua().lua_gettop(state) >= first;
    std::array<int64_t, 4> area{};
    if (region) {
        for (int i = 0; i < 4; ++i) {
            area[i] = lua().luaL_checkinteger(state, first + i);
        }
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        Render::ResourceCache* cache = run.getRenderVideoTarget().cache;
        // The shared pointer keeps the cached buffer alive until copyRegion is through.
        const std::shared_ptr<Media::ResourceBuffer> temporary = cache ? cache->get("tempbuffer") : nullptr;
        if (!temporary) {
            throw std::runtime_error("tempbuffer not exist");
        }
        const int64_t w = temporary->width, h = temporary->height;
        const uint32_t x = region ? clamped(area[0], w) : 0;
        const uint32_t y = region ? clamped(area[1], h) : 0;
        const uint32_t width = region ? clamped(area[2], w - x) : uint32_t(w);
        const uint32_t height = region ? clamped(area[3], h - y) : uint32_t(h);
        if (width == 0 || height == 0) {
            System::Log::script(run.record().name, "invalid tempbuffer range");
            return 0;
        }
        // Copied even when the whole buffer is asked for: setImage takes sole ownership, and the
        // cached buffer is shared.
        auto picture = std::make_unique<Media::ResourceBuffer>(width, height);
        picture->copyRegion(*temporary, x, y, width, height);
        setImage(run, std::move(picture));
        return 0;
    });
}

// Arguments are the text, an optional speed and an optional time in seconds, which replaces the
// object's own time. The look comes from the thread's font settings.
int loadText(State* state, int first) {
    const int count = lua().lua_gettop(state);
    const char* text = lua().luaL_checklstring(state, first, nullptr);
    const double speed = count >= first + 1 ? lua().luaL_checknumber(state, first + 1) : 0;
    const bool timed = count >= first + 2;
    const double time = timed ? lua().luaL_checknumber(state, first + 2) : 0;
    return luaApiFunction(state, [&](LuaInstance& run) {
        const FontSettings& font = fontSettings();
        // Numbers outside the table take its nearest end: -1 is drawn as 0 and 9 as 6.
        const Decoration& decoration = Decorations[size_t(std::clamp(font.decoration, 0, 6))];
        Media::TextDrawOptions options;
        options.fontName = font.name;
        options.size = font.size;
        options.borderRatio = decoration.outline;
        options.shadowStrength = decoration.shadow;
        options.roundJoins = decoration.rounded;
        options.speed = speed;
        options.now = timed ? time : localTime(run.getRenderVideoTarget());
        options.textColor = font.color1;
        options.decorationColor = font.color2;
        const std::u16string source = System::toWideString(text);
        Media::TextDraw draw(source.c_str(), options);
        // Comes before the size is read; the picture is then made to that size and drawToBuffer
        // fills it.
        draw.draw(nullptr);
        const uint32_t width = draw.pictureWidth(), height = draw.pictureHeight();
        // A text without an area keeps the image the object had, as no buffer is replaced.
        if (width == 0 || height == 0) {
            return 0;
        }
        if (pictureTooLarge(width, height)) {
            // Thrown rather than raised through Lua, because strings and the drawer are alive here
            // and a long jump would skip their destructors.
            throw std::runtime_error(PictureTooLargeText);
        }
        auto picture = std::make_unique<Media::ResourceBuffer>(width, height);
        draw.drawToBuffer(*picture);
        setImage(run, std::move(picture));
        return 0;
    });
}

// An image file, from the image cache and read once; none when it cannot be read.
int loadImage(State* state, int first) {
    const char* path = lua().luaL_checklstring(state, first, nullptr);
    // An empty path does nothing in the loader, so the object keeps its image.
    if (!*path) {
        return 0;
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        Cache::CacheService* caches = Cache::CacheService::instance();
        const std::u16string file = run.resolveScriptPath(path);
        const std::shared_ptr<Media::ImageBuffer> image =
            caches ? caches->imageCache().getImage(file) : nullptr;
        setImage(run, Cache::VramCache::createResourceBuffer(image.get()));
        // Only an image that was read has a size to keep; the path stored with it is the resolved
        // one, not the script's text.
        if (image)
            Effect::keepFileSize(run.getRenderVideoTarget(), file, image->width, image->height);
        return 0;
    });
}

// Adds nothing to its base; drawFigure makes a temporary one for each drawing.
struct FigureDrawer : Resource::FigureResource {};

// Compares names exactly, one by one. The result points into the holder's list and is not owned;
// null stands for a missing service, a missing list or an unknown name.
const Resource::FigureEntry* findFigure(const std::u16string& name) {
    const auto* holder = System::findService<Resource::ResourceHolder>();
    if (!holder || !holder->figures) {
        return nullptr;
    }
    for (const Resource::FigureEntry& entry : holder->figures->entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// A figure of the list, else an SVG file; the file's path is taken as it is.
std::unique_ptr<Media::ResourceBuffer> drawFigure(const Render::RenderObject& render, const char* name,
                                                  uint32_t size, const Media::Color& color, float lineWidth,
                                                  bool rounded) {
    const std::u16string wide = System::toWideString(name);
    // The list goes first, so a listed name wins over a file of the same name. Line width and
    // rounding reach only the figures of the list; an SVG file gets size and colour alone.
    if (const Resource::FigureEntry* entry = findFigure(wide)) {
        const Resource::SceneSize scene =
            render.scene ? Resource::SceneSize{uint32_t(render.scene->width), uint32_t(render.scene->height)}
                         : Resource::SceneSize{};
        return FigureDrawer().drawFigure(*entry, scene, size, size, color, lineWidth, rounded, 0);
    }
    std::error_code error;
    // The form with an error code does not throw for a path that cannot be examined; it answers
    // false, and the script gets the same message as for a missing file.
    if (!std::filesystem::exists(std::filesystem::path(name), error)) {
        throw std::runtime_error("figure not exist");
    }
    std::unique_ptr<Media::ResourceBuffer> picture = Media::SvgDocument::setSize(wide, size, size, color, 0);
    if (!picture) {
        throw std::runtime_error("not supported figure file");
    }
    return picture;
}

// Defaults are white, a size of 100 and a line width of 4000. An empty name keeps the object's
// image, whereas a size of 0 or less takes it away.
int loadFigure(State* state, int first) {
    const int count = lua().lua_gettop(state);
    const char* name = lua().luaL_checklstring(state, first, nullptr);
    const int64_t rgb = count >= first + 1 ? lua().luaL_checkinteger(state, first + 1) : 0xFFFFFF;
    const int64_t size = count >= first + 2 ? lua().luaL_checkinteger(state, first + 2) : 100;
    const double lineWidth = count >= first + 3 ? lua().luaL_checknumber(state, first + 3) : 4000;
    const bool rounded = count >= first + 4 && lua().lua_toboolean(state, first + 4);
    if (!*name) {
        return 0;
    }
    // A negative size becomes 0 here and passes the limit; the body looks at the unclamped size to
    // tell it from a real one.
    const auto side = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, Media::ResourceBuffer::maxSize));
    if (pictureTooLarge(side, side)) {
        return lua().luaL_error(state, "%s", PictureTooLargeText);
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        if (size <= 0) {
            run.replaceBuffer(nullptr);
            return 0;
        }
        setImage(run, drawFigure(run.getRenderVideoTarget(), name, side, opaqueColor(rgb),
                                 static_cast<float>(lineWidth), rounded));
        return 0;
    });
}

// The previous object's image moves over: a second load gets none until the worker keeps another.
int loadBefore(State* state, int) {
    return luaApiFunction(state, [&](LuaInstance& run) {
        Render::RenderVideoWorker* worker = Render::RenderVideoWorker::instance();
        Media::RenderBufferPtr image = worker ? worker->takePreviousObjectImage() : nullptr;
        if (image)
            image->settleClear(); // the script may read its texture itself
        run.replaceBuffer(std::move(image));
        return 0;
    });
}

// A frame of a movie file's first track; the result is the movie's length in seconds.
int loadMovie(State* state, int first) {
    const int count = lua().lua_gettop(state);
    const char* path = lua().luaL_checklstring(state, first, nullptr);
    // Without a time argument the movie follows the object's own time.
    const bool timed = count >= first + 1;
    const double time = timed ? lua().luaL_checknumber(state, first + 1) : 0;
    if (count >= first + 2) {
        // Read for its type only: the frame always comes from the first track.
        lua().luaL_checkinteger(state, first + 2);
    }
    // No value is returned for an empty path, so the script sees nil and not a length of 0.
    if (!*path) {
        return 0;
    }
    // Filled by the body and pushed after it. When the body fails, luaApiFunction raises and the
    // push is not reached; a plain double may be skipped by that long jump.
    double length = 0;
    luaApiFunction(state, [&](LuaInstance& run) {
        const std::u16string file = run.resolveScriptPath(path);
        const double at = timed ? time : localTime(run.getRenderVideoTarget());
        Cache::CacheService* caches = Cache::CacheService::instance();
        const std::shared_ptr<Media::ImageBuffer> frame =
            caches ? caches->imageCache().getVideoFrame(file, 0, at) : nullptr;
        setImage(run, Cache::VramCache::createResourceBuffer(frame.get()));
        auto* input = System::findService<Plugin::InputService>();
        const std::shared_ptr<InputFile> movie =
            input ? input->getInputFile(file, InputService::kVideo) : nullptr;
        const MediaInfo* info = movie ? &movie->mediaInfo() : nullptr;
        if (info && info->videoRate > 0) {
            // Frames times the seconds of one frame: 300 frames at a rate of 30000 and a scale of
            // 1001 last 300 * 1001 / 30000 = 10.01 seconds. The length stays 0 for a movie that
            // gives no info or no rate.
            length = double(info->frameCount) * info->videoScale / info->videoRate;
        }
        return 0;
    });
    lua().lua_pushnumber(state, length);
    return 1;
}

bool isVideo(const Effect::EffectBase& effect) {
    return effect.media() == Effect::kMediaVideo || effect.media() == Effect::kMediaBoth;
}

// The picture of the object on a layer at the copy's frame: its input and, when asked, its filters,
// without its output, placement or camera. None for a hidden or empty layer, or an object without an
// enabled picture input.
Media::RenderBufferPtr layerImage(Render::RenderObject& copy, int64_t number, bool withFilters) {
    // Scripts count layers from 1, so layer 1 is index 0. The range is tested in 64 bits before
    // the cast, which would otherwise cut a large number down to a valid index.
    const int64_t index = number - 1;
    if (!copy.scene || index < 0 || index >= copy.scene->layerCount()) {
        return nullptr;
    }
    const Edit::LayerSlot& slot = copy.scene->getLayer(static_cast<int32_t>(index));
    if (slot.layer && slot.layer->hide) {
        return nullptr;
    }
    const Edit::ObjectHandle& object = slot.findObject(copy.frame);
    if (!object || object->effects.empty()) {
        return nullptr;
    }
    // An object's input is expected as the first of its effects; one that starts with anything
    // else gives no image.
    Effect::EffectBase& input = *object->effects.front();
    if (input.kind() != Effect::kKindInput || input.disabled || !isVideo(input)) {
        return nullptr;
    }
    // From here the copy is turned to the other object, which is why the caller must not pass the
    // run's own render object.
    copy.layer = static_cast<int32_t>(index);
    copy.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
    copy.setObject(object);
    // This runs inside the frame's render, on the thread that draws it: whatever a pre-input step asks
    // for is made by work queued behind this very call, so the load must never wait for it. The copy
    // carries no pre-input: a scene renders its frame here, and other inputs that need one give none.
    copy.preInput.reset();
    // The other object's filters place no handles in this object's view.
    copy.anchors = nullptr;
    auto* sceneObject = dynamic_cast<Effect::SceneLoad*>(&input);
    Media::RenderBufferPtr image = sceneObject ? sceneObject->inputVideoHere(copy) : input.inputVideo(copy);
    if (!withFilters) {
        return image;
    }
    // The input is in this list too and is passed over by its kind. Each filter takes the image
    // over and gives the next one; once a filter returns none, the rest are not run.
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        if (!image) {
            break;
        }
        if (!effect->disabled && effect->kind() == Effect::kKindFilter && isVideo(*effect)) {
            image = effect->filterVideo(copy, std::move(image));
        }
    }
    return image;
}

int loadLayer(State* state, int first) {
    const int count = lua().lua_gettop(state);
    const int64_t number = lua().luaL_checkinteger(state, first);
    const bool withFilters = count >= first + 1 && lua().lua_toboolean(state, first + 1);
    return luaApiFunction(state, [&](LuaInstance& run) {
        // A copy by value: layerImage changes the layer, the object, the pre-input and the
        // anchors, and the script's own object must keep its values.
        Render::RenderObject copy = run.getRenderVideoTarget();
        run.replaceBuffer(layerImage(copy, number, withFilters));
        return 0;
    });
}

// A loader gets the stack index of its own first argument and returns how many results it left on
// the Lua stack.
struct Kind {
    const char* name;
    int (*load)(State* state, int first);
};

// The names scripts may give as first argument. kindOfSource relies on movie, image, figure and
// text being here, since it dereferences what findKind gives.
constexpr Kind Kinds[] = {
    {"movie", loadMovie},
    {"image", loadImage},
    {"figure", loadFigure},
    {"plane", loadPlane},
    {"framebuffer", loadFramebuffer},
    {"tempbuffer", loadTempbuffer},
    {"layer", loadLayer},
    {"before", loadBefore},
    {"text", loadText},
};

const Kind* findKind(std::string_view name) {
    for (const Kind& kind : Kinds) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}

// The kind a source that names none is loaded as: image and movie files by the extensions of the input
// service's readers, SVG files and the figures of the list, else a text.
const Kind& kindOfSource(const char* source) {
    const std::u16string wide = System::toWideString(source);
    const std::u16string extension = System::FileName::getExtension(wide.c_str());
    const char* name = "text";
    const auto* input = dynamic_cast<const InputPluginService*>(System::findService<InputService>());
    if (input && input->imageMap().contains(extension)) {
        name = "image";
    } else if (input && input->videoMap().contains(extension)) {
        name = "movie";
    } else if (Media::SvgDocument::isSvgFile(wide) || findFigure(wide)) {
        name = "figure";
    }
    return *findKind(name);
}

// Puts position, rotation and centre at 0, and scale and alpha at 1.
void resetPlacement(Render::RenderObject& render) {
    Effect::OutputView& view = render.view;
    view.x = view.y = view.z = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    view.centerX = view.centerY = view.centerZ = 0;
    view.alpha = 1;
}

int load(State* state) {
    const char* name = lua().luaL_checklstring(state, 1, nullptr);
    const Kind* named = findKind(name);
    // A source that names no kind is the first argument of the kind it is chosen for.
    const Kind& kind = named ? *named : kindOfSource(name);
    // load("text", "Hi") names a kind, so its arguments start at 2. load("Hi") names none; if
    // neither a file type nor a figure claims it, it is a text whose first argument is index 1
    // itself.
    const int first = named ? 2 : 1;
    // Done before the loader runs, so the copy that loadLayer makes of the render object already
    // has the neutral placement.
    luaApiFunction(state, [&](LuaInstance& run) {
        resetPlacement(run.getRenderVideoTarget());
        return 0;
    });
    // The results are the topmost values of the stack when load returns, so the step after this
    // one must leave the stack as it finds it.
    const int results = kind.load(state, first);
    luaApiFunction(state, [&](LuaInstance& run) {
        // A freed picture's address may come back for the new one: the pixel copy must not survive.
        run.pixels.dropCache();
        // Follows the loader, so that the variables are set with the new image in place.
        run.setObjectVariables();
        return 0;
    });
    return results;
}

// Entries of the table obj; the null pair ends the list for luaL_register.
constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"load", load},
    {"setfont", setfont},
    {nullptr, nullptr},
};

// setfont is a global function as well, with the same settings behind both names.
constexpr Platform::Lua::Reg GlobalEntries[] = {
    {"setfont", setfont},
    {nullptr, nullptr},
};

} // namespace

// The extern declaration in LuaApi.h gives this constant external linkage, which LuaApi.cpp needs
// to take its address.
const LuaApiFamily loadFunctions{ObjectEntries, GlobalEntries};

// Acts on the calling thread's settings only, so it must run on the thread that will run the
// script.
void resetFontSettings() {
    fontSettings() = FontSettings{};
}

} // namespace Plugin
