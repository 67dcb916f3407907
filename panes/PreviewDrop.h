#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {
class Scene;
}

namespace Component {

// What files dragged onto the preview do, tested in this order.
enum class PreviewDropKind {
    Language, // exactly one language file
    Install,  // modules and scripts to install
    Project,  // the first file is a project
    AddFiles, // the first file is an object alias or a supported media file
    Refused,  // the drag is refused, yet a drop still tries to add the files
};

// The lower-cased text after the last '.' of the file name; none when a separator follows it.
std::u16string dropExtension(const std::u16string& path);
// Needs a non-empty list.
PreviewDropKind classifyPreviewDrop(const std::vector<std::u16string>& files);
// The drag-over tooltip; null for a refused drag.
const char16_t* previewDropTip(PreviewDropKind kind);

// The first layer from the scene's top displayed layer down that holds no object at the cursor frame,
// never below the layer after the last used one.
int32_t previewDropLayer(const Edit::Scene& scene);

// Adds the files to the current scene at its cursor frame, one layer each from the drop layer down, as the
// timeline's drop does: the first file that no input reads posts an error and ends the drop with false, and
// so does one its input refuses, leaving no object; earlier objects stay. UI thread, outside any update
// scope.
bool addDroppedFiles(const std::vector<std::u16string>& files);
// Runs the drop the classification names; its result is the drop's. UI thread.
bool dropOnPreview(const std::vector<std::u16string>& files);

} // namespace Component
