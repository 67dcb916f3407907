#pragma once

// FreeType handles of the text layer; included only by its sources.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <stdexcept>
#include <string>

namespace Platform::Text {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// A FreeType failure as the layer reports it: the call and FreeType's text.
std::runtime_error freeTypeError(const char* call, FT_Error error);

LibraryHandle newLibrary();
FaceHandle openFace(FT_Library library, const std::string& path, int32_t index);

} // namespace Platform::Text
