#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "media/AudioBuffer.h"
#include "media/AudioSpectrum.h"
#include "render/CacheAudio.h"
#include "render/CacheService.h"
#include "render/FrameSampleRange.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "script/LuaApi.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// Filter effects applied to the object image, and sound read as numbers.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

const Api& lua() {
    return *ScriptContext::current().api;
}

// --- obj.effect -----------------------------------------------------------------------------------

bool isVideoFilter(const Effect::EffectBase& effect) {
    return effect.kind() == Effect::kKindFilter &&
           (effect.media() == Effect::kMediaVideo || effect.media() == Effect::kMediaBoth);
}

Effect::EffectItem* findItem(const Effect::EffectBase& effect, std::u16string_view name) {
    for (Effect::EffectItem* item : effect.items()) {
        if (item->name() == name) {
            return item;
        }
    }
    return nullptr;
}

// One name and value pair of the arguments, read without raising: the caller checked their types.
void setParameter(State* state, LuaInstance& run, Effect::EffectBase& filter, int at) {
    const char* name = lua().lua_tolstring(state, at, nullptr);
    const std::u16string wideName = System::toWideString(name);
    const bool number = lua().lua_type(state, at + 1) == Platform::Lua::TypeNumber;
    const bool numeric = lua().lua_isnumber(state, at + 1) != 0;
    const std::string_view value = lua().lua_tolstring(state, at + 1, nullptr);
    try {
        if (Effect::EffectItem* item = findItem(filter, wideName)) {
            if (number) {
                item->fromNumberString(value);
            } else {
                item->fromString(value);
            }
            return;
        }
        if (Effect::EffectItem* item = Effect::mapOldScriptName(filter, wideName)) {
            item->fromSboString(value, wideName, filter.name(), numeric);
            return;
        }
    } catch (const std::exception&) {
        // A value the item cannot read is reported as a pair it cannot take; the other pairs still apply.
    }
    System::Log::script(run.record().name, u"invalid filter effect param. effect=%s param=%s", filter.name(),
                        wideName.c_str());
}

// The image goes through `apply` with the placement the script set; obj follows the result.
template <class Apply> void filterObjectImage(LuaInstance& run, Apply apply) {
    run.getObjectVariables();
    run.replaceBuffer(apply(run.takeBuffer()));
    run.setObjectVariables();
}

int effect(State* state) {
    const int count = lua().lua_gettop(state);
    const char* name = count >= 1 ? lua().luaL_checklstring(state, 1, nullptr) : nullptr;
    // Pairs from argument 2 on; an unpaired last name is never read.
    const int lastPaired = count % 2 == 1 ? count : count - 1;
    // Checked now, read later: a number must still be a number when its pair is applied.
    for (int at = 2; at <= lastPaired; ++at) {
        if (!lua().lua_isstring(state, at)) {
            lua().luaL_checklstring(state, at, nullptr);
        }
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        Render::RenderObject& render = run.getRenderVideoTarget();
        const Media::RenderBuffer* image = run.buffer();
        if (!image || image->width == 0 || image->height == 0) {
            return 0;
        }
        if (!name) {
            const Effect::EffectBase& running = run.getEffect();
            filterObjectImage(run, [&](Media::RenderBufferPtr picture) {
                return render.applyFilters(std::move(picture), running, nullptr);
            });
            return 0;
        }
        const std::u16string wideName = System::toWideString(name);
        const Effect::EffectService* effects = Effect::EffectService::instance();
        const std::shared_ptr<Effect::EffectBase> filter =
            effects ? effects->createEffect(wideName) : nullptr;
        if (!filter || !isVideoFilter(*filter)) {
            System::Log::script(run.record().name, u"invalid filter effect. effect=%s", wideName.c_str());
            return 0;
        }
        for (int at = 2; at < lastPaired; at += 2) {
            setParameter(state, run, *filter, at);
        }
        filterObjectImage(run, [&](Media::RenderBufferPtr picture) {
            return filter->filterVideo(render, std::move(picture));
        });
        return 0;
    });
}

// --- obj.getaudio ---------------------------------------------------------------------------------

constexpr int64_t DefaultAudioSize = 65536;
constexpr int32_t MaxSpectrumBands = 1024;

std::atomic<int64_t> sceneAudioWaitMs{Render::RenderAudioWorker::RenderingBuffer::DefaultWait.count()};

// The values of one call, handed from the host side to the Lua side. Per thread and outside the stack,
// so that nothing with a destructor is alive while Lua may raise.
std::vector<float>& audioValues() {
    thread_local std::vector<float> values;
    return values;
}

// The frame's mix of the scene, rendered for us by the audio render worker. The wait is bounded: that
// worker may be held behind an edit waiting for a lock this thread holds.
Media::AudioBufferPtr sceneAudio(const Render::RenderObject& render) {
    auto* worker = Render::RenderAudioWorker::instance();
    if (!worker || !render.scene) {
        return nullptr;
    }
    const std::shared_ptr<Render::RenderAudioWorker::RenderingBuffer> rendering =
        worker->requestPreInput(*render.scene, render.frame);
    const Media::AudioBuffer* sound =
        rendering->waitFilled(std::chrono::milliseconds(sceneAudioWaitMs.load()));
    return sound ? sound->clone() : nullptr;
}

// The frame's samples of a file, counted from the object's start.
Media::AudioBufferPtr fileAudio(const LuaInstance& run, const Render::RenderObject& render,
                                const char* path) {
    Cache::CacheService* caches = Cache::CacheService::instance();
    if (!caches || !render.scene || !render.object) {
        return nullptr;
    }
    const Render::FrameSampleRange range = Render::getFrameSampleRange(render);
    const Cache::AudioRequest request{static_cast<uint64_t>(std::max<int64_t>(range.relativePosition, 0)),
                                      range.sampleRate};
    return caches->audioCache().getAudio(run.resolveScriptPath(path), 0, request, range.count, 0.0, 1.0);
}

void silence(Media::AudioBuffer& sound, uint32_t channel) {
    // A single channel is both sides: there is no other side to keep.
    if (sound.channels() < 2) {
        return;
    }
    float* samples = sound.getChannel(channel);
    std::fill(samples, samples + sound.samples(), 0.0f);
}

void computeValues(Media::AudioBuffer& sound, std::string_view kind, int64_t size,
                   std::vector<float>& values) {
    values.clear();
    if (kind.ends_with(".l") || kind.ends_with(".r")) {
        silence(sound, kind.back() == 'l' ? 1 : 0);
        kind.remove_suffix(2);
    }
    if (kind == "spectrum") {
        values = Media::AudioSpectrum::spectrum(
            sound, static_cast<int32_t>(std::min<int64_t>(size, MaxSpectrumBands)));
        return;
    }
    if (kind == "fourier") {
        values = Media::AudioSpectrum::fourier(sound);
        return;
    }
    const auto count = static_cast<uint32_t>(std::min<int64_t>(size, sound.samples()));
    const float* first = sound.getChannel(0);
    const float* second = sound.getChannel(1);
    values.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        values[i] = (first[i] + second[i]) * 32768.0f;
    }
}

int getaudio(State* state) {
    const int count = lua().lua_gettop(state);
    const bool intoTable = count >= 1 && lua().lua_type(state, 1) != Platform::Lua::TypeNil;
    const char* source = lua().luaL_checklstring(state, 2, nullptr);
    const char* kind = lua().luaL_checklstring(state, 3, nullptr);
    const int64_t size = count >= 4 ? lua().luaL_checkinteger(state, 4) : DefaultAudioSize;
    if (size < 1) {
        return 0;
    }
    int32_t rate = 0;
    const int found = luaApiFunction(state, [&](LuaInstance& run) {
        const Render::RenderObject& render = run.getRenderVideoTarget();
        const Media::AudioBufferPtr sound =
            std::string_view(source) == "audiobuffer" ? sceneAudio(render) : fileAudio(run, render, source);
        if (!sound) {
            return 0;
        }
        computeValues(*sound, kind, size, audioValues());
        rate = render.scene->audioRate;
        return 1;
    });
    if (found == 0) {
        return 0;
    }
    // Filled raw first, so that a metamethod of the script's table never sees the values change under it.
    const std::vector<float>& values = audioValues();
    const auto valueCount = static_cast<int>(values.size());
    lua().luaL_checkstack(state, 5, "getaudio");
    lua().lua_pushinteger(state, valueCount);
    lua().lua_pushinteger(state, rate);
    lua().lua_createtable(state, valueCount, 0);
    for (int i = 0; i < valueCount; ++i) {
        lua().lua_pushnumber(state, values[i]);
        lua().lua_rawseti(state, -2, i + 1);
    }
    if (!intoTable) {
        return 3;
    }
    const int filled = lua().lua_gettop(state);
    for (int i = 1; i <= valueCount; ++i) {
        lua().lua_pushinteger(state, i);
        lua().lua_rawgeti(state, filled, i);
        lua().lua_settable(state, 1);
    }
    lua().lua_settop(state, filled - 1);
    return 2;
}

constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"effect", effect},
    {"getaudio", getaudio},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily filterAudioFunctions{ObjectEntries, GlobalEntries};

void setSceneAudioWait(std::chrono::milliseconds wait) {
    sceneAudioWaitMs.store(wait.count());
}

} // namespace Plugin
