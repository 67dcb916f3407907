/*
 * Decides whether an svg or model file loads by asking the reader for that kind of file, and reads
 * models for the cache through the same helper.
 */
#include "objects/ShapeFileHost.h"

#include "media/ModelLoaderObj.h"
#include "media/SvgDocument.h"

namespace Effect {

namespace {

std::shared_ptr<Media::ModelBuffer> readModel(const std::u16string& path, bool adjustCoordinates) {
    // Without a media input service the loader is told that no extension is a media file.
    Media::ModelLoaderObj loader([](std::u16string_view extension) {
        const auto* input = System::findService<MediaInput>();
        return input && input->isMediaExtension(extension);
    });
    return loader.loadModelFile(path, adjustCoordinates);
}

} // namespace

bool ShapeFileHost::loadsAsSvg(const std::u16string& path) const {
    return Media::SvgDocument::canLoad(path);
}

bool ShapeFileHost::loadsAsModel(const std::u16string& path) const {
    // This is a full load whose model is dropped, not a cheap look at the name.
    return readModel(path, false) != nullptr;
}

std::shared_ptr<Media::ModelBuffer> ShapeFileHost::loadModelFile(const std::u16string& path,
                                                                 bool readerOption) {
    return readModel(path, readerOption);
}

} // namespace Effect
