#pragma once

#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/ResourceHolder.h"
#include "objects/OutputEffects.h"
#include "render/CacheService.h"
#include "render/StillImageInput.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the composite and export benchmarks share: the services a full HD scene renders with, the picture
// file they show and the objects' output.
namespace Bench {

constexpr int32_t pictureWidth = 1280, pictureHeight = 720;

// Opaque: red and green ramps across and down, blue in a checkerboard of 8 × 5 cells; premultiplied BGRA.
inline std::vector<uint8_t> picturePixels() {
    std::vector<uint8_t> bgra;
    bgra.reserve(size_t(pictureWidth) * pictureHeight * 4);
    for (int32_t y = 0; y < pictureHeight; ++y) {
        for (int32_t x = 0; x < pictureWidth; ++x) {
            const bool light = (x * 8 / pictureWidth + y * 5 / pictureHeight) % 2 != 0;
            bgra.insert(bgra.end(), {uint8_t(light ? 217 : 38), uint8_t(y * 255 / (pictureHeight - 1)),
                                     uint8_t(x * 255 / (pictureWidth - 1)), 255});
        }
    }
    return bgra;
}

inline std::shared_ptr<Effect::VideoOutput> videoOutput() {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->createCommonResource();
    return output;
}

inline void placeObject(Edit::Scene& scene, int32_t layer, int32_t lastFrame, Edit::EffectList effects) {
    const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, 0, lastFrame);
    object->effects = std::move(effects);
}

inline bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The services in their start-up order, in a folder of the temporary directory that holds the install
// folder's style file and the picture (picture.png).
struct Services {
    explicit Services(const char* folderName) : folder(prepare(folderName)) {
        images.saveToFile(picture().u16string(), pixels.data(), pictureWidth, pictureHeight, pictureWidth * 4,
                          Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);
    }

    std::filesystem::path picture() const { return folder / "picture.png"; }

    // The setting service reads the style file of the install folder.
    static std::filesystem::path prepare(const char* folderName) {
        const auto folder = std::filesystem::temp_directory_path() / folderName;
        std::filesystem::create_directories(folder / "install");
        std::ofstream(folder / "install" / "style.conf") << "[Font]\nControl=12\n";
        System::FileName::initializeVariableList((folder / "install").u16string(),
                                                 (folder / "home").u16string());
        return folder;
    }
    // A settings file read from text, made before the services that read it.
    struct LoadedIni {
        explicit LoadedIni(const std::string& text) { file.loadMemory(text); }
        System::IniFile file;
    };

    const std::filesystem::path folder;
    System::IniFile settings;
    LoadedIni options{std::string("[Config]\nShadowBufferSize=2048\nTemporaryImageCacheSize=33177600\n") +
                      benchYuvSections};
    LoadedIni style{"[Color]\nClippingObjectMask=FF204060\n"};
    Setting::SettingService settingService;
    Media::Direct2DService direct2d;
    Media::Direct3DService direct3d{settings, options.file};
    const ShaderLists lists;
    Resource::ResourceHolder holder;
    Media::ImageService images;
    Render::StillImageInput input;
    Cache::CacheService caches{settings};
    const std::vector<uint8_t> pixels = picturePixels();
};

} // namespace Bench
