// A library that has the first three functions the host binds and none of the rest.
#include <cstddef>

extern "C" {

double luaL_checknumber(void*, int) {
    return 0;
}

std::ptrdiff_t luaL_checkinteger(void*, int) {
    return 0;
}

const char* luaL_checklstring(void*, int, std::size_t*) {
    return "";
}
}
