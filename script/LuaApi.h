#pragma once

#include "platform/image/ImageFile.h"
#include "platform/lua/Lua.h"
#include "script/LuaInstance.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

// The functions that scripts reach the host by: entries of the table obj and global functions. Each
// family of them lives in a file of its own and declares its lists here; LuaApi.cpp registers them.
namespace Plugin {

// One family's entries of obj and of the globals; each list ends with {nullptr, nullptr}.
struct LuaApiFamily {
    const Platform::Lua::Reg* object;
    const Platform::Lua::Reg* globals;
};

// Information, logging, messages, random numbers, curves, bits and colours.
extern const LuaApiFamily coreFunctions;
// Pixels and whole pictures of the buffers scripts name.
extern const LuaApiFamily pixelFunctions;
// New object images from named sources, and the font of the text source.
extern const LuaApiFamily loadFunctions;
// Every effect run starts with the default font; per thread.
void resetFontSettings();
// Values of parameters and placements at other times, and the points of a movement.
extern const LuaApiFamily valueFunctions;
// The run's context asked for by name, and how the object is drawn.
extern const LuaApiFamily optionFunctions;
// obj.draw and obj.drawpoly.
extern const LuaApiFamily drawFunctions;
// obj.effect and obj.getaudio.
extern const LuaApiFamily filterAudioFunctions;
// How long obj.getaudio waits for the scene's sound before it goes on without; any thread.
void setSceneAudioWait(std::chrono::milliseconds wait);
// obj.module: the functions of native script modules.
extern const LuaApiFamily moduleFunctions;
// obj.pixelshader and obj.computeshader: the script's own shaders.
extern const LuaApiFamily shaderFunctions;

// The most pixels of a picture that a script asks for by its size (a figure, a plane, a text, the temporary
// buffer): as many as an image file may have. A picture costs time in every full-size pass of the
// renderer, out of the watchdog's reach: a figure of 16384 x 16384 took seconds to draw alone.
constexpr uint64_t MaxPicturePixels = Platform::Image::maxPixels;
constexpr bool pictureTooLarge(uint64_t width, uint64_t height) {
    return width * height > MaxPicturePixels;
}
constexpr const char* PictureTooLargeText = "image size too large";

// Registers every family in a new state: obj and the globals.
void registerLuaApi(const Platform::Lua::Api& api, Platform::Lua::State* state);

namespace Detail {
// The message of the host error an API function ended with; per thread, so that nothing with a
// destructor is alive when Lua raises it.
std::string& hostErrorText();
int raiseHostError(Platform::Lua::State* state);
} // namespace Detail

// The frame of every API function: `body` (LuaInstance&) → result count runs for the thread's current
// run; a host error it throws ends the run as a Lua error with its message after the script's line. Lua
// raises its errors by a long jump: a body reads its arguments (which may raise) before it makes anything
// with a destructor, and raises nothing itself while it holds one.
// Outside every run (a finalizer while a language closes its states) the body does not run: the call fails
// with "no script is running.".
template <class Body> int luaApiFunction(Platform::Lua::State* state, const Body& body) {
    try {
        LuaInstance* run = LuaInstance::current();
        if (!run) {
            throw std::runtime_error("no script is running.");
        }
        return body(*run);
    } catch (const std::exception& e) {
        Detail::hostErrorText() = e.what();
    }
    return Detail::raiseHostError(state);
}

} // namespace Plugin
