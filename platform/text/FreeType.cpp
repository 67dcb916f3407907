/*
 * Turns FreeType's error codes into exceptions and its raw handles into owning ones.
 * FT_Done_FreeType also destroys the faces still open in its library, so a FaceHandle must be gone
 * before the LibraryHandle it was opened from.
 */
#include "platform/text/FreeType.h"

namespace Platform::Text {

std::runtime_error freeTypeError(const char* call, FT_Error error) {
    // Null when FreeType was built without its error strings; the message then carries the number.
    const char* text = FT_Error_String(error);
    return std::runtime_error(std::string(call) + " failed: " + (text ? text : std::to_string(error)));
}

LibraryHandle newLibrary() {
    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library))
        throw freeTypeError("FT_Init_FreeType", error);
    return LibraryHandle(library);
}

FaceHandle openFace(FT_Library library, const std::string& path, int32_t index) {
    FT_Face face = nullptr;
    if (const FT_Error error = FT_New_Face(library, path.c_str(), index, &face))
        throw freeTypeError("FT_New_Face", error);
    return FaceHandle(face);
}

} // namespace Platform::Text
