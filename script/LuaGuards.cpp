#include "script/LuaGuards.h"

#include "script/LuaState.h"
#include "script/LuaTextPieces.h"
#include "script/ScriptContext.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Lua raises its errors by a long jump: no function here has an object with a destructor alive when it
// calls Lua; texts are built in buffers of the thread.
namespace Plugin {

namespace {

using Platform::Lua::Api;
using Platform::Lua::State;
using Platform::Lua::TypeFunction;
using Platform::Lua::TypeNil;
using Platform::Lua::TypeString;
using Platform::Lua::TypeTable;
using Platform::Lua::TypeUserdata;

constexpr int Registry = Platform::Lua::RegistryIndex;

// What the guards keep in the registry.
enum Kept : int {
    LoadString,        // the library's loadstring
    GetMetatable,      // the base library's getmetatable, which heeds __metatable
    DebugGetMetatable, // the debug library's
    DebugSetMetatable,
    PackageTable, // the package library's table, whatever the global is now
    FfiLoader,    // the preload function of the foreign-function library
    FfiModule,    // that library, once loaded
    FfiGc,
    FfiMetatype,
    FileMetatable, // the metatable of the io library's files
    IoOpen,
    IoLines,
    IoInput,
    IoOutput,
    IoRead,
    FileRead,
    FileLines,
    FileText, // a file's text on its way to the stack
    KeptCount,
};

static_assert(FirstGuardSlot - KeptCount >= LastGuardSlot);

int slot(Kept kept) {
    return FirstGuardSlot - kept;
}

const Api& lua() {
    return *ScriptContext::current().api;
}

void pushKept(const Api& api, State* state, Kept kept) {
    api.lua_rawgeti(state, Registry, slot(kept));
}

// Calls what is kept under `original` with the arguments from `first` to `last`; gives the count of its
// results, which are on top of the stack.
int callKept(const Api& api, State* state, Kept original, int first, int last) {
    const int count = last >= first ? last - first + 1 : 0;
    const int base = api.lua_gettop(state);
    api.luaL_checkstack(state, count + 1, "too many arguments");
    pushKept(api, state, original);
    for (int i = first; i <= last; ++i) {
        api.lua_pushvalue(state, i);
    }
    api.lua_call(state, count, Platform::Lua::MultipleResults);
    return api.lua_gettop(state) - base;
}

int passOn(State* state, Kept original) {
    const Api& api = lua();
    return callKept(api, state, original, 1, api.lua_gettop(state));
}

int pushFailure(const Api& api, State* state, const char* message) {
    api.lua_pushnil(state);
    api.lua_pushstring(state, message);
    return 2;
}

// --- text only ------------------------------------------------------------------------------------------

// Whether the value at `index` is a text that starts as a compiled chunk does, told by its first byte.
bool compiledChunk(const Api& api, State* state, int index) {
    if (api.lua_type(state, index) != TypeString) {
        return false;
    }
    std::size_t size = 0;
    const char* text = api.lua_tolstring(state, index, &size);
    return size > 0 && text[0] == '\x1b';
}

// The library's loadstring of the text at `text`, named by the value at `name`, with the arguments from
// `first` to `last` after them; a compiled chunk is refused.
int compile(const Api& api, State* state, int text, int name, int first, int last) {
    if (compiledChunk(api, state, text)) {
        return pushFailure(api, state, RefusedChunkText);
    }
    const int base = api.lua_gettop(state);
    api.luaL_checkstack(state, last - first + 4, "too many arguments");
    pushKept(api, state, LoadString);
    api.lua_pushvalue(state, text);
    if (name <= base) {
        api.lua_pushvalue(state, name);
    } else {
        api.lua_pushnil(state);
    }
    for (int i = first; i <= last; ++i) {
        api.lua_pushvalue(state, i);
    }
    api.lua_call(state, 2 + (last >= first ? last - first + 1 : 0), Platform::Lua::MultipleResults);
    return api.lua_gettop(state) - base;
}

int loadString(State* state) {
    const Api& api = lua();
    return compile(api, state, 1, 2, 3, api.lua_gettop(state));
}

// A reader function's pieces are gathered first, so the whole text is looked at before it compiles. An
// error of the reader is the load's failure, as in the library.
int load(State* state) {
    const Api& api = lua();
    const int top = api.lua_gettop(state);
    if (api.lua_type(state, 1) != TypeFunction) {
        return compile(api, state, 1, 2, 3, top);
    }
    LuaTextPieces text(api, state);
    for (;;) {
        api.luaL_checkstack(state, 3, "too many arguments");
        api.lua_pushvalue(state, 1);
        if (api.lua_pcall(state, 0, 1, 0) != 0) {
            api.lua_pushnil(state);
            api.lua_pushvalue(state, -2);
            return 2;
        }
        std::size_t size = 0;
        if (api.lua_type(state, -1) == TypeNil ||
            (api.lua_isstring(state, -1) && (api.lua_tolstring(state, -1, &size), size == 0))) {
            api.lua_settop(state, -2);
            break;
        }
        if (!api.lua_isstring(state, -1)) {
            return pushFailure(api, state, "reader function must return a string");
        }
        text.addTop();
    }
    text.finish();
    const int whole = api.lua_gettop(state);
    if (api.lua_type(state, 2) <= TypeNil) {
        api.lua_pushstring(state, "=(load)");
    } else {
        api.lua_pushvalue(state, 2);
    }
    return compile(api, state, whole, whole + 1, 3, top);
}

// --- files ----------------------------------------------------------------------------------------------

enum class Read { Done, Unreadable, NotRegular, TooLarge };

// The text of the file last read on this thread.
thread_local std::string fileText;

// Whether `path` names something that exists and is no regular file: opening a pipe waits for its other
// end, and a device may never end.
bool notRegular(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

// A regular file, whole, into fileText, while it fits what is left of the scripts' memory; opening
// waits for nothing.
Read readFile(const char* path) {
    std::string().swap(fileText);
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Read::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Read::NotRegular;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    LuaMemory& memory = LuaMemory::process();
    if (!memory.reserve(size)) {
        ::close(fd);
        return Read::TooLarge;
    }
    Read result = Read::Done;
    try {
        fileText.resize(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = ::read(fd, fileText.data() + done, size - done);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                result = count < 0 ? Read::Unreadable : Read::Done;
                break;
            }
            done += std::size_t(count);
        }
        fileText.resize(done);
    } catch (const std::bad_alloc&) {
        result = Read::TooLarge;
    }
    ::close(fd);
    memory.release(size);
    return result;
}

int storeFileText(State* state) {
    const Api& api = lua();
    api.lua_pushlstring(state, fileText.data(), fileText.size());
    api.lua_rawseti(state, Registry, slot(FileText));
    return 0;
}

// Pushes the text of the file at `path`, or nil and why not; gives the count of values pushed. The text
// is made in a protected call, so that the thread's buffer is freed whether it fits or not.
int pushFileText(const Api& api, State* state, const char* path) {
    const char* failure = nullptr;
    switch (readFile(path)) {
    case Read::Done:
        break;
    case Read::Unreadable:
        failure = "cannot read the file";
        break;
    case Read::NotRegular:
        failure = "not a regular file";
        break;
    case Read::TooLarge:
        failure = "not enough memory";
        break;
    }
    if (failure) {
        std::string().swap(fileText);
        return pushFailure(api, state, failure);
    }
    const int status = api.lua_cpcall(state, &storeFileText, nullptr);
    std::string().swap(fileText);
    if (status != 0) {
        api.lua_settop(state, -2);
        return pushFailure(api, state, "not enough memory");
    }
    pushKept(api, state, FileText);
    api.lua_pushnil(state);
    api.lua_rawseti(state, Registry, slot(FileText));
    return 1;
}

int loadFile(State* state) {
    const Api& api = lua();
    const char* path = api.luaL_checklstring(state, 1, nullptr);
    if (pushFileText(api, state, path) != 1) {
        return 2;
    }
    const int text = api.lua_gettop(state);
    api.lua_pushstring(state, "@");
    api.lua_pushvalue(state, 1);
    api.lua_concat(state, 2);
    return compile(api, state, text, text + 1, 1, 0);
}

int doFile(State* state) {
    const Api& api = lua();
    loadFile(state);
    if (api.lua_type(state, -1) != TypeFunction) {
        const char* message = api.lua_tolstring(state, -1, nullptr);
        return api.luaL_error(state, "%s", message ? message : "cannot read the file");
    }
    const int chunk = api.lua_gettop(state);
    api.lua_call(state, 0, Platform::Lua::MultipleResults);
    return api.lua_gettop(state) - chunk + 1;
}

// The files a module search tried, and the one it tries; per thread.
thread_local std::string triedFiles;
thread_local std::string candidateFile;

// The searcher of Lua modules along package.path: text only, regular files only.
int searchLuaFile(State* state) {
    const Api& api = lua();
    const char* name = api.luaL_checklstring(state, 1, nullptr);
    pushKept(api, state, PackageTable);
    api.lua_pushstring(state, "path");
    api.lua_rawget(state, -2);
    if (api.lua_type(state, -1) != TypeString) {
        return api.luaL_error(state, "'package.path' must be a string");
    }
    const char* templates = api.lua_tolstring(state, -1, nullptr);
    triedFiles.clear();
    for (const char* at = templates; *at;) {
        if (*at == ';') {
            ++at;
            continue;
        }
        candidateFile.clear();
        for (; *at && *at != ';'; ++at) {
            if (*at != '?') {
                candidateFile += *at;
                continue;
            }
            for (const char* c = name; *c; ++c) {
                candidateFile += *c == '.' ? '/' : *c;
            }
        }
        if (pushFileText(api, state, candidateFile.c_str()) != 1) {
            api.lua_settop(state, -3);
            triedFiles += "\n\tno file '" + candidateFile + "'";
            continue;
        }
        const int text = api.lua_gettop(state);
        api.lua_pushstring(state, ("@" + candidateFile).c_str());
        compile(api, state, text, text + 1, 1, 0);
        if (api.lua_type(state, -1) == TypeFunction) {
            return 1;
        }
        return api.luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name,
                              candidateFile.c_str(), api.lua_tolstring(state, -1, nullptr));
    }
    api.lua_pushlstring(state, triedFiles.data(), triedFiles.size());
    return 1;
}

// Whether the value at `index` is an open file of the io library that is no regular file.
bool nonRegularFile(const Api& api, State* state, int index) {
    if (api.lua_type(state, index) != TypeUserdata || !api.lua_getmetatable(state, index)) {
        return false;
    }
    pushKept(api, state, FileMetatable);
    const bool file = api.lua_rawequal(state, -1, -2) != 0;
    api.lua_settop(state, -3);
    // Both libraries keep the C file first in a file's block; a closed file keeps none.
    FILE* const handle = file ? *static_cast<FILE**>(api.lua_touserdata(state, index)) : nullptr;
    struct stat info {};
    return handle && (::fstat(::fileno(handle), &info) != 0 || !S_ISREG(info.st_mode));
}

bool defaultInputNonRegular(const Api& api, State* state) {
    const int base = api.lua_gettop(state);
    pushKept(api, state, IoInput);
    api.lua_call(state, 0, 1);
    const bool refused = nonRegularFile(api, state, base + 1);
    api.lua_settop(state, base);
    return refused;
}

int refuseRead(State* state) {
    return lua().luaL_error(state, "not a regular file");
}

int ioOpen(State* state) {
    const Api& api = lua();
    const char* path = api.luaL_checklstring(state, 1, nullptr);
    if (!notRegular(path)) {
        return passOn(state, IoOpen);
    }
    api.lua_pushnil(state);
    api.lua_pushstring(state, path);
    api.lua_pushstring(state, ": not a regular file");
    api.lua_concat(state, 2);
    return 2;
}

// io.input and io.output with a path open it.
int pathGuard(State* state, Kept original) {
    const Api& api = lua();
    if (api.lua_type(state, 1) == TypeString && notRegular(api.lua_tolstring(state, 1, nullptr))) {
        return refuseRead(state);
    }
    return passOn(state, original);
}

int ioInput(State* state) {
    return pathGuard(state, IoInput);
}

int ioOutput(State* state) {
    return pathGuard(state, IoOutput);
}

int ioLines(State* state) {
    const Api& api = lua();
    if (api.lua_type(state, 1) <= TypeNil && defaultInputNonRegular(api, state)) {
        return refuseRead(state);
    }
    return pathGuard(state, IoLines);
}

int ioRead(State* state) {
    if (defaultInputNonRegular(lua(), state)) {
        return refuseRead(state);
    }
    return passOn(state, IoRead);
}

int fileRead(State* state) {
    if (nonRegularFile(lua(), state, 1)) {
        return refuseRead(state);
    }
    return passOn(state, FileRead);
}

int fileLines(State* state) {
    if (nonRegularFile(lua(), state, 1)) {
        return refuseRead(state);
    }
    return passOn(state, FileLines);
}

// --- finalizers, hooks, the compiler, the program's end ---------------------------------------------------

int debugGetMetatable(State* state) {
    return passOn(state, lua().lua_type(state, 1) == TypeUserdata ? GetMetatable : DebugGetMetatable);
}

int debugSetMetatable(State* state) {
    const Api& api = lua();
    const int kind = api.lua_type(state, 1);
    if (kind == TypeUserdata || kind == Platform::Lua::TypeCdata) {
        return api.luaL_error(state, "metatables of userdata are not set by scripts");
    }
    return passOn(state, DebugSetMetatable);
}

int nothing(State*) {
    return 0;
}

int refuseExit(State* state) {
    return lua().luaL_error(state, "scripts do not end the program");
}

int ffiGc(State* state) {
    const Api& api = lua();
    if (api.lua_type(state, 2) == TypeFunction) {
        return api.luaL_error(state, "finalizers of scripts are not run");
    }
    return passOn(state, FfiGc);
}

// A type's metatable goes on without a __gc function: the type's values have no finalizer then.
int ffiMetatype(State* state) {
    const Api& api = lua();
    if (api.lua_type(state, 2) == TypeTable) {
        api.lua_pushstring(state, "__gc");
        api.lua_rawget(state, 2);
        const bool finalizer = api.lua_type(state, -1) == TypeFunction;
        api.lua_settop(state, -2);
        if (finalizer) {
            api.luaL_checkstack(state, 6, "too many arguments");
            api.lua_createtable(state, 0, 8);
            const int copy = api.lua_gettop(state);
            api.lua_pushnil(state);
            while (api.lua_next(state, 2)) {
                const bool gc = api.lua_type(state, -2) == TypeString &&
                                std::strcmp(api.lua_tolstring(state, -2, nullptr), "__gc") == 0;
                if (!gc) {
                    api.lua_pushvalue(state, -2);
                    api.lua_pushvalue(state, -2);
                    api.lua_rawset(state, copy);
                }
                api.lua_settop(state, -2);
            }
            api.lua_replace(state, 2);
        }
    }
    return passOn(state, FfiMetatype);
}

// The raw field `name` of the table at `table` (absolute) becomes `function`, or nil without one.
void setRaw(const Api& api, State* state, int table, const char* name, Platform::Lua::CFunction function) {
    api.lua_pushstring(state, name);
    if (function) {
        api.lua_pushcclosure(state, function, 0);
    } else {
        api.lua_pushnil(state);
    }
    api.lua_rawset(state, table);
}

// Puts `guard` in place of the function `name` of the table at `table` (absolute), when it has one.
void replaceField(const Api& api, State* state, int table, const char* name, Platform::Lua::CFunction guard) {
    api.lua_pushstring(state, name);
    api.lua_rawget(state, table);
    const bool present = api.lua_type(state, -1) == TypeFunction;
    api.lua_settop(state, -2);
    if (present) {
        setRaw(api, state, table, name, guard);
    }
}

// Keeps the function `name` of the table at `table` (absolute) under `original` and puts `guard` in its
// place; nothing when the table has no such function.
void guardField(const Api& api, State* state, int table, const char* name, Kept original,
                Platform::Lua::CFunction guard) {
    api.lua_pushstring(state, name);
    api.lua_rawget(state, table);
    if (api.lua_type(state, -1) != TypeFunction) {
        api.lua_settop(state, -2);
        return;
    }
    api.lua_rawseti(state, Registry, slot(original));
    setRaw(api, state, table, name, guard);
}

// Pushes the raw field `name` of the table at `table`; true when it is a table.
bool pushTable(const Api& api, State* state, int table, const char* name) {
    api.lua_pushstring(state, name);
    api.lua_rawget(state, table);
    return api.lua_type(state, -1) == TypeTable;
}

int loadFfi(State* state) {
    const Api& api = lua();
    pushKept(api, state, FfiModule);
    if (api.lua_type(state, -1) != TypeNil) {
        return 1;
    }
    api.lua_settop(state, -2);
    const int base = api.lua_gettop(state);
    if (callKept(api, state, FfiLoader, 1, base) < 1 || api.lua_type(state, base + 1) != TypeTable) {
        return api.lua_gettop(state) - base;
    }
    guardField(api, state, base + 1, "gc", FfiGc, &ffiGc);
    guardField(api, state, base + 1, "metatype", FfiMetatype, &ffiMetatype);
    api.lua_pushvalue(state, base + 1);
    api.lua_rawseti(state, Registry, slot(FfiModule));
    api.lua_settop(state, base + 1);
    return 1;
}

void guardPackage(const Api& api, State* state, int globals) {
    if (!pushTable(api, state, globals, "package")) {
        return;
    }
    const int package = api.lua_gettop(state);
    api.lua_pushvalue(state, package);
    api.lua_rawseti(state, Registry, slot(PackageTable));
    if (pushTable(api, state, package, "loaders")) {
        api.lua_pushcclosure(state, &searchLuaFile, 0);
        api.lua_rawseti(state, -2, 2);
    }
    if (pushTable(api, state, package, "preload")) {
        const int preload = api.lua_gettop(state);
        setRaw(api, state, preload, "jit.profile", nullptr);
        guardField(api, state, preload, "ffi", FfiLoader, &loadFfi);
    }
}

void guardIo(const Api& api, State* state, int globals) {
    api.lua_getfield(state, Registry, "FILE*");
    if (api.lua_type(state, -1) == TypeTable) {
        const int files = api.lua_gettop(state);
        api.lua_pushvalue(state, files);
        api.lua_rawseti(state, Registry, slot(FileMetatable));
        api.lua_pushstring(state, "__metatable");
        api.lua_pushstring(state, "FILE*");
        api.lua_rawset(state, files);
        if (pushTable(api, state, files, "__index")) {
            const int methods = api.lua_gettop(state);
            guardField(api, state, methods, "read", FileRead, &fileRead);
            guardField(api, state, methods, "lines", FileLines, &fileLines);
        }
    }
    if (pushTable(api, state, globals, "io")) {
        const int io = api.lua_gettop(state);
        guardField(api, state, io, "open", IoOpen, &ioOpen);
        guardField(api, state, io, "lines", IoLines, &ioLines);
        guardField(api, state, io, "input", IoInput, &ioInput);
        guardField(api, state, io, "output", IoOutput, &ioOutput);
        guardField(api, state, io, "read", IoRead, &ioRead);
    }
}

void guardDebug(const Api& api, State* state, int globals) {
    if (!pushTable(api, state, globals, "debug")) {
        return;
    }
    const int debug = api.lua_gettop(state);
    guardField(api, state, debug, "getmetatable", DebugGetMetatable, &debugGetMetatable);
    guardField(api, state, debug, "setmetatable", DebugSetMetatable, &debugSetMetatable);
    setRaw(api, state, debug, "sethook", &nothing);
    setRaw(api, state, debug, "getregistry", nullptr);
}

} // namespace

void installHostGuards(const Api& api, State* state) {
    api.luaL_checkstack(state, 16, "too many arguments");
    const int base = api.lua_gettop(state);
    api.lua_pushvalue(state, Platform::Lua::GlobalsIndex);
    const int globals = api.lua_gettop(state);
    setRaw(api, state, globals, "newproxy", nullptr);
    guardField(api, state, globals, "loadstring", LoadString, &loadString);
    setRaw(api, state, globals, "load", &load);
    setRaw(api, state, globals, "loadfile", &loadFile);
    setRaw(api, state, globals, "dofile", &doFile);
    api.lua_pushstring(state, "getmetatable");
    api.lua_rawget(state, globals);
    api.lua_rawseti(state, Registry, slot(GetMetatable));
    guardPackage(api, state, globals);
    api.lua_settop(state, globals);
    guardIo(api, state, globals);
    api.lua_settop(state, globals);
    guardDebug(api, state, globals);
    api.lua_settop(state, globals);
    if (pushTable(api, state, globals, "os")) {
        replaceField(api, state, globals + 1, "exit", &refuseExit);
    }
    api.lua_settop(state, globals);
    if (pushTable(api, state, globals, "jit")) {
        setRaw(api, state, globals + 1, "on", &nothing);
        setRaw(api, state, globals + 1, "attach", &nothing);
    }
    api.lua_settop(state, base);
}

} // namespace Plugin
