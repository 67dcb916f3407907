#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {
class EditService;
}

namespace Component {

// Files dragged over and dropped onto the timeline's object area. UI thread only, outside update scopes.

// Whether the drag can end here: the first file is an object alias or a file some input takes.
bool canDropFiles(const std::vector<std::u16string>& files);

// A lone file dropped onto an empty scene gives the scene its size and rates (movies only).
void adjustSceneToDrop(Edit::EditService& edit, const std::vector<std::u16string>& files);

// Puts the files on the layers from `layer` down, one each, all at `frame`: object aliases load, any other
// file becomes an object of its input, its sound split off onto its own object with `separateAudio`.
// A file no input takes posts "このファイルには対応していません" and ends the drop (false); a file its
// input refuses leaves no object and no undo step; files past the last layer are left out. What was
// placed before a failure stays.
bool dropFiles(const std::vector<std::u16string>& files, int32_t layer, int32_t frame, bool separateAudio);

// One file as a new object of the input effect at (layer, frame), as one undo step. False, with nothing
// left behind, when the input refuses the file; an exception of the input leaves nothing
// either and passes on.
bool createFileObject(const char16_t* effect, const std::u16string& path, int32_t layer, int32_t frame);

} // namespace Component
