/*
 * Builds the list of wipes once, the fixed table first and then the PNG files found on disk. An
 * entry is known by its position, so the order of construction is what the rest of the list relies
 * on.
 */
#include "media/TransitionList.h"

#include "core/File.h"
#include "core/FileName.h"

#include <cmath>

namespace Resource {

namespace {

struct BuiltInWipe {
    const char16_t* name;
    PathData::Shape shape;
    float scale;
    int32_t type;
};

// The scene change numbers its wipes by these positions.
const BuiltInWipe builtInWipes[] = {
    {u"ワイプ(円)", PathData::Circle, std::sqrt(2.0f), TransitionEntry::Shape},
    {u"ワイプ(四角)", PathData::Diamond, 2, TransitionEntry::Shape},
    {u"ワイプ(時計)", PathData::Square, 1, TransitionEntry::Clock},
    {u"ワイプ(横)", PathData::Square, 1, TransitionEntry::Horizontal},
    {u"ワイプ(縦)", PathData::Square, 1, TransitionEntry::Vertical},
    {u"ワイプ(星型)", PathData::Star, 3, TransitionEntry::Shape},
    {u"ワイプ(ハート)", PathData::Heart, 2.2f, TransitionEntry::Shape},
};

} // namespace

// shapes is indexed by the PathData::Shape value, so it must reach the highest one in the table.
// The entries keep plain pointers, so the path data must outlive this list.
TransitionList::TransitionList(const std::vector<std::shared_ptr<PathData>>& shapes) {
    for (const auto& wipe : builtInWipes)
        entries.push_back({wipe.name, shapes[wipe.shape].get(), wipe.scale, {}, wipe.type});
    const auto files = System::FileName::getFileList(u"%Transition%/*.png");
    // Sorting makes positions independent of the directory's listing order, though a new file
    // still shifts those sorted after it. The null path data marks an entry as a picture.
    for (const auto* file : System::File::sortFileNames(files))
        entries.push_back(
            {System::FileName::getTitle(file->name), nullptr, 1, file->name, TransitionEntry::Shape});
}

std::vector<std::u16string> TransitionList::names() const {
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

} // namespace Resource
