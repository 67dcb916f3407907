/*
 * Follows an obj model from its file through the cache to the rendered frame. The first tests read
 * models through the cache and the effect registry directly, counting loads and bytes. The next
 * sends events to a model object on its own, and the last ones place it in a small scene and look
 * at single pixels. All of them share a folder holding one model, its material library and a
 * texture, and need the media and shape providers to exist before anything is loaded.
 */
#include "objects/ModelLoad.h"

#include "ObjectSceneFixture.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "filters/StandardTransforms.h"
#include "media/CacheBuffers.h"
#include "media/ImageService.h"
#include "objects/BuiltinEffects.h"
#include "objects/OutputEffects.h"
#include "objects/ShapeFileHost.h"
#include "render/CacheService.h"
#include "render/StillImageInput.h"
#include "support/TempFolder.h"
#include "timeline/EditTargets.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Effect::EffectEventRecord;
using Effect::ModelLoad;
using MediaGpu::Pixel;

// Pictures are png files; nothing else is media.
struct PngOnly : Effect::MediaInput {
    // The extension comes without its dot and is compared exactly, so only lower case matches.
    bool isMediaExtension(std::u16string_view extension) const override { return extension == u"png"; }
    bool openMediaFile(const std::u16string&, Effect::MediaFileInfo&) const override { return false; }
    const char16_t* fileFilter(Effect::MediaKind) const override { return nullptr; }

    System::Provider<Effect::MediaInput> provider{*this};
};

// Three parts: green at material alpha 0.5, then opaque red, then a white texture at 0.5.
const char kThreeParts[] = "mtllib parts.mtl\n"
                           "v -0.25 -0.05 0\nv -0.15 -0.05 0\nv -0.15 0.05 0\nv -0.25 0.05 0\n"
                           "v -0.05 -0.05 0\nv 0.05 -0.05 0\nv 0.05 0.05 0\nv -0.05 0.05 0\n"
                           "v 0.1 -0.05 0\nv 0.2 -0.05 0\nv 0.2 0.05 0\nv 0.1 0.05 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\n"
                           "usemtl green\nf 1//1 2//1 3//1 4//1\n"
                           "usemtl red\nf 5//1 6//1 7//1 8//1\n"
                           "usemtl white\nf 9/1/1 10/2/1 11/3/1 12/4/1\n";
// The red material names no alpha and so is opaque. The white one uses Tr, which counts the other
// way round from d, so Tr 0.5 is alpha 0.5. Its blue Kd would show up in the frame if the texture
// did not replace it.
const char kThreePartsLibrary[] = "newmtl green\nKd 0 1 0\nd 0.5\n"
                                  "newmtl red\nKd 1 0 0\n"
                                  "newmtl white\nKd 0 0 1\nTr 0.5\nmap_Kd white.png\n";

// A folder with the model, its library and a 2 x 2 white picture.
struct ModelFiles {
    ModelFiles() {
        // Both folder variables point at the temporary folder, which is what lets
        // %AppData%/parts.obj name the model in the event test.
        System::FileName::initializeVariableList(folder.wide(), folder.wide());
        folder.writeFile("parts.obj", kThreeParts);
        folder.writeFile("parts.mtl", kThreePartsLibrary);
        const std::vector<std::array<uint8_t, 4>> white(4, {255, 255, 255, 255});
        // The 8 is the length of a row in bytes: 2 pixels of 4 bytes. Opaque white reads the same
        // in any channel order.
        images.saveToFile(folder.wide("white.png"), white.data(), 2, 2, 8, Media::ImagePixelFormat::Pbgra32,
                          Media::ImageContainer::Png, std::nullopt);
    }
    std::u16string path(const std::string& name) const { return folder.wide(name); }

    TestSupport::TempFolder folder;
    Media::ImageService images; // the still image reader reads through it
};

// The cache reads through the reader that the shape host provides, "*" asking for adjusted coordinates;
// the host tells the registry which obj files load.
TEST(ModelReaderHost, TheCacheLoadsEachKeyAndTheRegistryPicksTheModelObject) {
    ModelFiles files;
    // A vertex without a face: readable text, but nothing to draw, so it does not count as a
    // model.
    files.folder.writeFile("broken.obj", "v 1 2 3\n");
    files.folder.writeFile("one.obj", "v 1 2 3\nv 0 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    PngOnly pictures;
    Effect::ShapeFileHost shapes;
    System::IniFile settings;
    Cache::CacheService caches(settings);
    Cache::ModelCache& models = caches.modelCache();
    // On a miss the cache calls the loader, which loads the model for that key. The key is copied
    // into the loader, while the cache is only referred to.
    const auto get = [&](const std::u16string& path) {
        const Cache::ModelCacheKey key{path, 0};
        return models.cache().get(key, [&models, key] { models.loadModel(key); });
    };
    const std::shared_ptr<Media::ModelBuffer> plain = get(files.path("one.obj"));
    const std::shared_ptr<Media::ModelBuffer> adjusted = get(u"*" + files.path("one.obj"));
    ASSERT_TRUE(plain && adjusted);
    EXPECT_EQ(plain->objects[0].vertices[0].z, 3.0f);
    // Adjusting turns the sign of z and reverses the order of the corners. The first corner (1, 2,
    // 3) therefore ends up third, with z = -3.
    EXPECT_EQ(adjusted->objects[0].vertices[2].z, -3.0f);
    EXPECT_EQ(plain->vertexBytes, 3u * sizeof(Media::ModelVertex));
    // The star is part of the key, so the plain and the adjusted form of one file are held side by
    // side.
    EXPECT_EQ(models.cache().keys().size(), 2u);
    EXPECT_FALSE(get(files.path("broken.obj")));
    const std::shared_ptr<Media::ModelBuffer> textured = get(files.path("parts.obj"));
    ASSERT_TRUE(textured);
    // The library gives only a bare file name, which is resolved against the model's folder.
    EXPECT_EQ(textured->objects[2].texture, files.path("white.png"));

    Effect::EffectService registry(Effect::registerBuiltinEffects);
    // The choice depends on the content as well as the extension: broken.obj below is an obj file
    // too, but gets no object.
    const char16_t* chosen = registry.createInputEffectForFile(files.path("parts.obj"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::u16string(chosen), u"モデルファイル");
    EXPECT_EQ(registry.createInputEffectForFile(files.path("broken.obj")), nullptr);
}

// The model cache counts a model's vertices against its budget. A model over the budget is read once
// for the frames that draw it, not again for each.
TEST(ModelReaderHost, AModelOverTheBudgetIsReadOnceForTheFramesThatDrawIt) {
    ModelFiles files;
    // Every face names the same three corners, yet corners are not shared between faces, so each
    // triangle adds three vertices: 36,000 x 32 = 1,152,000 bytes.
    std::string big = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n";
    // 12,000 triangles: 36,000 corners of 32 bytes, over 1 MB.
    for (int i = 0; i < 12000; ++i)
        big += "f 1//1 2//1 3//1\n";
    files.folder.writeFile("big.obj", big);
    PngOnly pictures;
    Effect::ShapeFileHost shapes;
    System::IniFile settings;
    Cache::CacheService caches(settings);
    Cache::ModelCache& models = caches.modelCache();
    // One megabyte, or 1,048,576 bytes, which the model exceeds on its own.
    models.cache().setCacheSize(1);
    int reads = 0;
    const Cache::ModelCacheKey key{files.path("big.obj"), 0};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The returned pointer is let go at the end of each round, so in the next round only the
        // cache can still hold the model.
        const std::shared_ptr<Media::ModelBuffer> drawn = models.cache().get(key, [&] {
            ++reads;
            models.loadModel(key);
        });
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->vertexBytes, 36000u * sizeof(Media::ModelVertex));
        // The full size is counted even though it is over the budget, so the model was kept and
        // not merely passed through.
        EXPECT_EQ(models.cache().used(), drawn->vertexBytes);
    }
    EXPECT_EQ(reads, 1);
}

// Collects the texts that would pop up, for as long as its provider is registered.
struct ToolTips : Edit::ToolTip {
    void showToolTip(const std::u16string& text) override { shown.push_back(text); }
    std::vector<std::u16string> shown;
    System::Provider<Edit::ToolTip> provider{*this};
};

TEST(ModelObjectEvents, NameDropsTooltipAndCacheKey) {
    ModelFiles files;
    ToolTips tips;
    ModelLoad model;
    // Without a file the object goes by its own name, and by the file's name afterwards.
    EXPECT_EQ(model.getDisplayName(), u"モデルファイル");
    EffectEventRecord record;
    record.kind = EffectEventRecord::kFileSet;
    record.path = u"%AppData%/parts.obj";
    EXPECT_TRUE(model.handleEvent(record));
    const std::u16string expanded = System::FileName::expandToString(u"%AppData%/parts.obj");
    EXPECT_EQ(expanded.find(u"%"), std::u16string::npos);
    // The path is stored with its variables already expanded, so the cache key, the tooltip and
    // the item all hold the same text.
    EXPECT_EQ(model.file.path, expanded);
    EXPECT_EQ(model.getDisplayName(), u"parts.obj");
    EXPECT_EQ(model.cachePath(), expanded);
    model.adjustCoordinates.value = true;
    // Switching the item changes the key, so the other form is looked up without the file being
    // chosen again.
    EXPECT_EQ(model.cachePath(), u"*" + expanded);
    record.kind = EffectEventRecord::kToolTip;
    EXPECT_TRUE(model.handleEvent(record));
    EXPECT_EQ(tips.shown, std::vector<std::u16string>{expanded});
    record.kind = EffectEventRecord::kItemChanged;
    // An edited item needs no work here, as cachePath is worked out from the items whenever it is
    // asked for.
    EXPECT_FALSE(model.handleEvent(record));
    for (const auto& [path, accepted] :
         {std::pair{u"/a/B.OBJ", true}, {u"/a/b.obj", true}, {u"/a/b.png", false}}) {
        record.path = path;
        EXPECT_EQ(model.acceptFile(record), accepted);
    }
}

// A 64 x 48 scene whose objects read the files through the caches.
class ModelObjectTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        // Services come first, then the scene size and the caches, and the worker last, so that it
        // finds everything in place when it starts.
        startServices();
        scene().width = 64;
        scene().height = 48;
        caches.emplace(cacheSettings);
        startWorker("1000000");
    }
    void TearDown() override {
        // The worker has to stop before the caches go, since drawing reads models through them.
        stopWorker();
        caches.reset();
        stopServices();
    }

    // The model object with the standard output and the filters after it.
    std::shared_ptr<ModelLoad> place(const std::u16string& path, Edit::EffectList filters) {
        auto model = std::make_shared<ModelLoad>();
        model->file.path = path;
        auto output = std::make_shared<Effect::VideoOutput>();
        output->createCommonResource();
        Edit::EffectList effects{model, output};
        effects.insert(effects.end(), filters.begin(), filters.end());
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), 0, 0, 100);
        object->effects = std::move(effects);
        // Called once the effects are in place, so that the scene picks up the finished object.
        scene().updateLayerObjects();
        return model;
    }

    ModelFiles files;
    Render::StillImageInput images;
    PngOnly pictures; // registered later: shadows the still image reader's answer
    Effect::ShapeFileHost shapes;
    System::IniFile cacheSettings;
    // Optional, so that TearDown can end the caches at a chosen point, between the worker and the
    // services.
    std::optional<Cache::CacheService> caches;
};

// Filters run on the stand-in: the move and the transparency reach every part, each part starting again
// from the object's alpha 0.8; the textured part shows its picture at its own alpha.
TEST_F(ModelObjectTest, ThreePartsDrawAtTheProductOfTheirAlphas) {
    // One model unit covers 100 pixels around the centre (32, 24). The green part from -0.25 to
    // -0.15 fills columns 7 to 16, and after the move by 10 it fills 17 to 26, so the probe at 22
    // hits it and the one at 13 does not.
    auto move = std::make_shared<Effect::BasicMove>();
    move->x.storeValue(10, 0);
    auto alpha = std::make_shared<Effect::BasicAlpha>();
    alpha->transparency.storeValue(20, 0);
    place(files.path("parts.obj"), {move, alpha});

    const std::vector<Pixel> frame = render(0);
    ASSERT_EQ(frame.size(), 64u * 48u);
    struct Probe {
        const char* name;
        int x, y;
        Pixel expected;
    };
    // Colours are multiplied by alpha. If the alpha of one part carried over to the next, red
    // would come out as 0.5 x 0.8 = 0.4 and not 0.8.
    const Probe probes[] = {
        {"green 0.5 x 0.8", 22, 24, {0, 0.4f, 0, 0.4f}},
        {"red 1 x 0.8", 42, 24, {0.8f, 0, 0, 0.8f}},
        {"white texture 0.5 x 0.8", 57, 24, {0.4f, 0.4f, 0.4f, 0.4f}},
        {"between the parts", 32, 24, {0, 0, 0, 0}},
        {"where the model stood before the move", 13, 24, {0, 0, 0, 0}},
        {"above the parts", 42, 16, {0, 0, 0, 0}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // Half a step of an 8-bit channel, so the alphas must be right and not just close.
        MediaGpu::expectPixel(frame[p.y * 64 + p.x], p.expected, 1 / 512.0f);
    }
}

// A blur acts on the stand-in only: the parts keep their hard edges.
TEST_F(ModelObjectTest, ABlurLeavesThePartsSharp) {
    auto blur = std::make_shared<Effect::BokashiFilter>();
    blur->createCommonResource();
    blur->range.storeValue(20, 0);
    place(files.path("parts.obj"), {blur});

    const std::vector<Pixel> frame = render(0);
    ASSERT_EQ(frame.size(), 64u * 48u);
    // Pixels on both sides of each edge of the red part, which covers columns 27 to 36 and rows 19
    // to 28. A blur of 20 reaching the part would lower the inner ones and tint the outer ones.
    for (const auto& [x, y, red] : {std::tuple{27, 24, 1.0f},
                                    {36, 24, 1.0f},
                                    {32, 19, 1.0f},
                                    {32, 28, 1.0f},
                                    {26, 24, 0.0f},
                                    {37, 24, 0.0f},
                                    {32, 18, 0.0f},
                                    {32, 29, 0.0f}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        MediaGpu::expectPixel(frame[y * 64 + x], {red, 0, 0, red}, 1 / 512.0f);
    }
}

TEST_F(ModelObjectTest, AFileThatDoesNotLoadDrawsNothing) {
    files.folder.writeFile("broken.obj", "v 1 2 3\n");
    place(files.path("broken.obj"), {});
    for (const Pixel& pixel : render(0))
        ASSERT_EQ(pixel.a, 0);
}

} // namespace
