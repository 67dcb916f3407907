#include "media/RenderBuffer.h"
#include "media/VertexList.h"
#include "objects/OutputEffects.h"
#include "objects/SceneChangeScript.h"
#include "render/RenderObject.h"
#include "script/LuaApi.h"
#include "script/LuaState.h"
#include "timeline/Object.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

// obj.draw and obj.drawpoly: the script draws the object's picture itself, once more placed or as
// polygons, through the object's own output.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;

const Api& lua() {
    return *ScriptContext::current().api;
}

bool hasImage(const LuaInstance& run) {
    const Media::RenderBuffer* image = run.buffer();
    return image && image->width > 0 && image->height > 0;
}

// A scene change script draws through its own drawing: its object has no output.
Effect::SceneChangeScript* sceneChangeOf(const Render::RenderObject& render) {
    if (!render.object || render.object->effects.empty()) {
        return nullptr;
    }
    Effect::EffectBase& first = *render.object->effects.front();
    return first.kind() == Effect::kKindControl ? dynamic_cast<Effect::SceneChangeScript*>(&first) : nullptr;
}

// The copy goes through the object's output; the run's end then leaves the picture out.
void drawIntoFrame(LuaInstance& run, Render::RenderObject& copy) {
    if (Effect::SceneChangeScript* change = sceneChangeOf(copy)) {
        change->drawScriptPicture(copy, run.buffer());
    } else {
        copy.output(run.buffer());
    }
    run.setDrawn(true);
}

// The drawing a draw target gets: a scene change script's own, or that of the output that draws the
// object when that is one of the standard outputs; other outputs have no drawing a script may borrow.
Effect::OutputShaderEffect* outputDrawing(const Render::RenderObject& render) {
    if (Effect::SceneChangeScript* change = sceneChangeOf(render)) {
        return &change->shaderDrawing();
    }
    if (!render.objectList || render.objectList->empty()) {
        return nullptr;
    }
    const auto& effects = render.objectList->front()->effects;
    Effect::EffectBase* output = effects.size() >= 2 ? effects[1].get() : nullptr;
    if (auto* video = dynamic_cast<Effect::VideoOutput*>(output)) {
        return &video->shaderDrawing();
    }
    if (auto* movie = dynamic_cast<Effect::MovieOutput*>(output)) {
        return &movie->shaderDrawing();
    }
    return nullptr;
}

// Draws into the draw target with a placement of its own: the render target gives only its blend mode
// and sampler. The drawn flag stays as it is, since the frame got nothing.
void drawIntoTarget(LuaInstance& run, Effect::OutputView placement,
                    const std::shared_ptr<Media::VertexList>& list) {
    const Render::RenderObject& render = run.getRenderVideoTarget();
    placement.blend = render.view.blend;
    placement.sampler = render.view.sampler;
    placement.hideBackFace = false;
    placement.orientation = 0;
    if (Effect::OutputShaderEffect* drawing = outputDrawing(render)) {
        drawing->drawPolygon(placement, *run.drawTarget, run.buffer(), list);
    }
}

void drawPolygons(LuaInstance& run, std::shared_ptr<Media::VertexList> list, float alpha) {
    if (run.drawTarget) {
        Effect::OutputView placement;
        placement.alpha = alpha;
        drawIntoTarget(run, placement, list);
        return;
    }
    Render::RenderObject copy = run.getRenderVideoTarget();
    copy.view.alpha *= alpha;
    copy.vertexList = std::move(list);
    drawIntoFrame(run, copy);
}

// --- obj.draw -------------------------------------------------------------------------------------

int draw(State* state) {
    // ox, oy, oz, zoom, alpha, rx, ry, rz
    std::array<float, 8> values{0, 0, 0, 1, 1, 0, 0, 0};
    const int count = std::min(lua().lua_gettop(state), int(values.size()));
    for (int i = 0; i < count; ++i) {
        values[i] = float(lua().luaL_checknumber(state, i + 1));
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        if (!hasImage(run)) {
            return 0;
        }
        if (run.drawTarget) {
            Effect::OutputView placement;
            placement.x = values[0];
            placement.y = values[1];
            placement.z = values[2];
            placement.scaleX = placement.scaleY = placement.scaleZ = values[3];
            placement.alpha = values[4];
            placement.rotationX = values[5];
            placement.rotationY = values[6];
            placement.rotationZ = values[7];
            drawIntoTarget(run, placement, nullptr);
            return 0;
        }
        run.getObjectVariables();
        Render::RenderObject copy = run.getRenderVideoTarget();
        Effect::OutputView& view = copy.view;
        view.x += values[0];
        view.y += values[1];
        view.z += values[2];
        view.scaleX *= values[3];
        view.scaleY *= values[3];
        view.scaleZ *= values[3];
        view.alpha *= values[4];
        view.rotationX += values[5];
        view.rotationY += values[6];
        view.rotationZ += values[7];
        drawIntoFrame(run, copy);
        return 0;
    });
}

// --- obj.drawpoly, classic form -------------------------------------------------------------------

// Rewritten by every classic call, so that it allocates nothing; one per render thread.
const std::shared_ptr<Media::VertexListQuadPosUv>& classicQuad() {
    thread_local const std::shared_ptr<Media::VertexListQuadPosUv> quad = [] {
        auto made = std::make_shared<Media::VertexListQuadPosUv>();
        made->vertices.resize(4, Media::XYZ_UV{});
        return made;
    }();
    return quad;
}

int drawClassic(State* state) {
    const int count = lua().lua_gettop(state);
    std::array<float, 12> position{};
    for (int i = 0; i < 12; ++i) {
        position[i] = float(lua().luaL_checknumber(state, i + 1));
    }
    const bool mapped = count >= 13;
    std::array<float, 8> texture{0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; mapped && i < 8; ++i) {
        texture[i] = float(lua().luaL_checknumber(state, i + 13));
    }
    const float alpha = count >= 21 ? float(lua().luaL_checknumber(state, 21)) : 1.0f;
    return luaApiFunction(state, [&](LuaInstance& run) {
        if (!hasImage(run)) {
            return 0;
        }
        const Media::RenderBuffer& image = *run.buffer();
        const float width = mapped ? float(image.width) : 1.0f;
        const float height = mapped ? float(image.height) : 1.0f;
        std::vector<Media::XYZ_UV>& corners = classicQuad()->vertices;
        for (int k = 0; k < 4; ++k) {
            const float u = std::clamp(texture[2 * k] / width, 0.0f, 1.0f);
            const float v = std::clamp(texture[2 * k + 1] / height, 0.0f, 1.0f);
            corners[k] = {position[3 * k], position[3 * k + 1], position[3 * k + 2], u, v, 1, 0};
        }
        drawPolygons(run, classicQuad(), alpha);
        return 0;
    });
}

// --- obj.drawpoly, table forms --------------------------------------------------------------------

// The entries of a table form read into numbers; one entry is a vertex or, with `corners` 4, a quad.
struct Entries {
    const float* values;
    int count;
    int length;
    int perPolygon;
    float width; // of the object's picture; texture values of the quad forms are its pixels
    float height;
};

// Vertex forms: x, y, z, then u, v or red, green, blue, alpha, then nx, ny, nz.
Media::XYZ_UV uvVertex(const float* e, int, const Entries&) {
    return {e[0], e[1], e[2], e[3], e[4], 1, 0};
}
Media::XYZ_COL colorVertex(const float* e, int, const Entries&) {
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6]};
}
Media::XYZ_UV_NORM uvNormVertex(const float* e, int, const Entries&) {
    return {e[0], e[1], e[2], e[5], e[6], e[7], e[3], e[4], 1, 0};
}
Media::XYZ_COL_NORM colorNormVertex(const float* e, int, const Entries&) {
    return {e[0], e[1], e[2], e[7], e[8], e[9], e[3], e[4], e[5], e[6]};
}

// Quad forms: the twelve positions, then eight texture values (pixels) or sixteen colour values, then
// twelve normal values; corner k takes its share of each group.
Media::XYZ_UV uvCorner(const float* e, int k, const Entries& entries) {
    const float* p = e + 3 * k;
    return {p[0], p[1], p[2], e[12 + 2 * k] / entries.width, e[13 + 2 * k] / entries.height, 1, 0};
}
Media::XYZ_COL colorCorner(const float* e, int k, const Entries&) {
    const float* p = e + 3 * k;
    const float* c = e + 12 + 4 * k;
    return {p[0], p[1], p[2], c[0], c[1], c[2], c[3]};
}
Media::XYZ_UV_NORM uvNormCorner(const float* e, int k, const Entries& entries) {
    const float* p = e + 3 * k;
    const float* n = e + 20 + 3 * k;
    return {p[0], p[1], p[2], n[0], n[1], n[2], e[12 + 2 * k] / entries.width, e[13 + 2 * k] / entries.height,
            1,    0};
}
Media::XYZ_COL_NORM colorNormCorner(const float* e, int k, const Entries&) {
    const float* p = e + 3 * k;
    const float* c = e + 12 + 4 * k;
    const float* n = e + 28 + 3 * k;
    return {p[0], p[1], p[2], n[0], n[1], n[2], c[0], c[1], c[2], c[3]};
}

// Lists up to this size are kept by the thread for its next table-form call.
constexpr std::size_t KeptListBytes = std::size_t(8) << 20;

#ifdef __SANITIZE_THREAD__
// The thread checker cannot see the fence that makes a kept list safe to reuse.
constexpr bool ReuseLists = false;
#else
constexpr bool ReuseLists = true;
#endif

// An empty list with room for `count` vertices: the thread's last list of the class when the draw let
// go of it, so that a script drawing every frame neither allocates nor faults in fresh pages.
template <class List> std::shared_ptr<List> emptyList(std::size_t count) {
    thread_local std::shared_ptr<List> kept;
    std::shared_ptr<List> list;
    if constexpr (!ReuseLists) {
        list = std::make_shared<List>();
    } else if (kept && kept.use_count() == 1) {
        // Whatever a thread that held it read is done before it let go.
        std::atomic_thread_fence(std::memory_order_acquire);
        list = kept;
        list->vertices.clear();
    } else {
        list = std::make_shared<List>();
    }
    list->vertices.reserve(count);
    kept = list->vertices.capacity() * sizeof(list->vertices[0]) <= KeptListBytes ? list : nullptr;
    return list;
}

template <class List, auto MakeVertex, int Corners>
std::shared_ptr<Media::VertexList> fill(const Entries& entries) {
    const std::shared_ptr<List> list = emptyList<List>(size_t(entries.count) * Corners);
    for (int i = 0; i < entries.count; ++i) {
        const float* entry = entries.values + size_t(i) * entries.length;
        for (int k = 0; k < Corners; ++k) {
            list->vertices.push_back(MakeVertex(entry, k, entries));
        }
    }
    return list;
}

template <class Quads, class Triangles, auto MakeVertex>
std::shared_ptr<Media::VertexList> fillVertices(const Entries& entries) {
    return entries.perPolygon == 3 ? fill<Triangles, MakeVertex, 1>(entries)
                                   : fill<Quads, MakeVertex, 1>(entries);
}

struct TableForm {
    int length;
    bool textured;
    std::size_t entryBytes; // of the list an entry makes
    std::shared_ptr<Media::VertexList> (*build)(const Entries&);
};

constexpr TableForm TableForms[] = {
    {5, true, sizeof(Media::XYZ_UV),
     fillVertices<Media::VertexListQuadPosUv, Media::VertexListTrianglePosUv, uvVertex>},
    {7, false, sizeof(Media::XYZ_COL),
     fillVertices<Media::VertexListQuadPosColor, Media::VertexListTrianglePosColor, colorVertex>},
    {8, true, sizeof(Media::XYZ_UV_NORM),
     fillVertices<Media::VertexListQuadPosUvNorm, Media::VertexListTrianglePosUvNorm, uvNormVertex>},
    {10, false, sizeof(Media::XYZ_COL_NORM),
     fillVertices<Media::VertexListQuadPosColorNorm, Media::VertexListTrianglePosColorNorm, colorNormVertex>},
    {20, true, 4 * sizeof(Media::XYZ_UV), fill<Media::VertexListQuadPosUv, uvCorner, 4>},
    {28, false, 4 * sizeof(Media::XYZ_COL), fill<Media::VertexListQuadPosColor, colorCorner, 4>},
    {32, true, 4 * sizeof(Media::XYZ_UV_NORM), fill<Media::VertexListQuadPosUvNorm, uvNormCorner, 4>},
    {40, false, 4 * sizeof(Media::XYZ_COL_NORM), fill<Media::VertexListQuadPosColorNorm, colorNormCorner, 4>},
};

const TableForm* findForm(int length) {
    const auto found = std::find_if(std::begin(TableForms), std::end(TableForms),
                                    [length](const TableForm& form) { return form.length == length; });
    return found == std::end(TableForms) ? nullptr : found;
}

// The number on top of the stack as luaL_checknumber reads it, in one call for a number: only a 0 may
// stand for a value that is no number.
float entryNumber(const Api& api, State* state) {
    const Platform::Lua::Number value = api.lua_tonumber(state, -1);
    if (value != 0 || api.lua_type(state, -1) == Platform::Lua::TypeNumber) {
        return float(value);
    }
    return float(api.luaL_checknumber(state, -1));
}

// Entries the value buffer has room for at first; it doubles as entries come.
constexpr std::size_t FirstEntries = 64;

// Reads the entries of the table at 1, one after the other, into a userdata that it pushes: Lua's memory,
// counted with the scripts', freed by Lua and never moved while the stack holds it, and this call's own
// (a metamethod that gives an entry may draw too). The room grows with the entries read, never with what
// the table's length claims. Null when an entry is no table or does not hold exactly `length` values.
const float* readEntries(State* state, int count, int length) {
    const Api& api = lua();
    const auto total = std::size_t(count) * std::size_t(length);
    std::size_t room = std::min(std::size_t(count), FirstEntries) * std::size_t(length);
    auto* values = static_cast<float*>(api.lua_newuserdata(state, room * sizeof(float)));
    for (int i = 1; i <= count; ++i) {
        const std::size_t at = std::size_t(i - 1) * std::size_t(length);
        if (at + std::size_t(length) > room) {
            // The smaller buffer stays below until the call returns.
            api.luaL_checkstack(state, 4, "too many entries");
            room = std::min(total, room * 2);
            auto* grown = static_cast<float*>(api.lua_newuserdata(state, room * sizeof(float)));
            std::copy(values, values + at, grown);
            values = grown;
        }
        api.lua_pushinteger(state, i);
        api.lua_gettable(state, 1);
        if (api.lua_type(state, -1) != Platform::Lua::TypeTable) {
            return nullptr;
        }
        int read = 0;
        api.lua_pushnil(state);
        while (api.lua_next(state, -2)) {
            if (++read > length) {
                return nullptr;
            }
            values[at + std::size_t(read - 1)] = entryNumber(api, state);
            api.lua_settop(state, -2);
        }
        api.lua_settop(state, -2);
        if (read != length) {
            return nullptr;
        }
    }
    return values;
}

int drawTable(State* state) {
    const Api& api = lua();
    const int arguments = api.lua_gettop(state);
    const int count = int(std::min<std::size_t>(api.lua_objlen(state, 1), INT_MAX));
    api.lua_pushinteger(state, 1);
    api.lua_gettable(state, 1);
    if (api.lua_type(state, -1) != Platform::Lua::TypeTable) {
        return api.luaL_error(state, "argument not table");
    }
    const int length = int(api.lua_objlen(state, -1));
    api.lua_settop(state, arguments);

    int perPolygon = 4;
    float alpha = 1.0f;
    if (length < 20) {
        perPolygon = arguments >= 2 ? int(api.luaL_checkinteger(state, 2)) : 4;
        alpha = arguments >= 3 ? float(api.luaL_checknumber(state, 3)) : 1.0f;
        if ((perPolygon != 3 && perPolygon != 4) || count % perPolygon != 0) {
            return api.luaL_error(state, "invalid vertex num (%d/%d)", count, perPolygon);
        }
    } else if (arguments >= 2) {
        alpha = float(api.luaL_checknumber(state, 2));
    }
    const TableForm* form = findForm(length);
    const LuaInstance* current = LuaInstance::current();
    if (form && form->textured && current && !hasImage(*current)) {
        return 0;
    }
    if (!form) {
        return api.luaL_error(state, "invalid number of argument");
    }
    const float* values = readEntries(state, count, length);
    if (!values) {
        return api.luaL_error(state, "invalid number of argument");
    }
    return luaApiFunction(state, [&](LuaInstance& run) {
        // The list is the host's memory: it is counted with the scripts' while it is made and drawn.
        const LuaMemory::Reservation listMemory(std::size_t(count) * form->entryBytes);
        const Media::RenderBuffer* image = run.buffer();
        const Entries entries{values,
                              count,
                              length,
                              perPolygon,
                              image ? float(image->width) : 1.0f,
                              image ? float(image->height) : 1.0f};
        drawPolygons(run, form->build(entries), alpha);
        return 0;
    });
}

int drawpoly(State* state) {
    // A movement run fails before any argument is looked at.
    luaApiFunction(state, [](LuaInstance& run) {
        run.getObjectVariables();
        return 0;
    });
    if (lua().lua_type(state, 1) != Platform::Lua::TypeTable) {
        return drawClassic(state);
    }
    return drawTable(state);
}

constexpr Platform::Lua::Reg ObjectEntries[] = {
    {"draw", draw},
    {"drawpoly", drawpoly},
    {nullptr, nullptr},
};

constexpr Platform::Lua::Reg GlobalEntries[] = {
    {nullptr, nullptr},
};

} // namespace

const LuaApiFamily drawFunctions{ObjectEntries, GlobalEntries};

} // namespace Plugin
