// OBJ models and their MTL libraries: the input up to the first "\n%%\n" is the model, the rest its library
// "fuzz.mtl", beside a picture "fuzz.png". A load either fails whole or gives finite vertices whose bytes
// stay within a bound of the input's size: arrays grow with the file, never from a number in it.

#include "Setup.h"
#include "media/ModelLoaderObj.h"

#include <cmath>
#include <string>

namespace {

constexpr std::string_view kMarker = "\n%%\n";

void check(const Media::ModelBuffer& model, size_t inputSize, std::string_view input) {
    uint64_t bytes = 0;
    for (const Media::ModelObject& object : model.objects) {
        for (const Media::ModelVertex& v : object.vertices) {
            for (float value : {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz}) {
                if (!std::isfinite(value))
                    FuzzSupport::fail("a vertex that is not finite", input);
            }
        }
        bytes += object.vertices.size() * sizeof(Media::ModelVertex);
    }
    if (bytes != model.vertexBytes)
        FuzzSupport::fail("the counted bytes differ from the vertices", input);
    if (bytes > 64 * uint64_t(inputSize))
        FuzzSupport::fail("more model than 64 bytes per input byte", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzSupport::textOf(data, size);
    const size_t split = text.find(kMarker);
    const std::string_view model = text.substr(0, split);
    const std::string_view library =
        split == std::string_view::npos ? std::string_view() : text.substr(split + kMarker.size());
    const std::u16string path = FuzzSupport::writeData("fuzz.obj", model);
    FuzzSupport::writeData("fuzz.mtl", library);
    FuzzSupport::writeData("fuzz.png", "");
    Media::ModelLoaderObj loader([](std::u16string_view extension) { return extension == u"png"; });
    for (bool adjust : {false, true}) {
        if (const auto loaded = loader.loadModelFile(path, adjust))
            check(*loaded, size, text);
    }
    return 0;
}
