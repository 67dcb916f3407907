/*
 * Checks an image cache with a pixel budget in two ways. A table runs short sequences of puts and
 * gets on a fresh cache and compares the total, the number of entries and the keys that remain;
 * two further tests use reference counts to show when the cache releases an image. The cost of an
 * image is the number given to put, not its real size, so empty images serve throughout.
 */
#include "render/ResourceCache.h"

#include "../media/MediaGpu.h"
#include "media/ResourceBuffer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Render::ResourceCache;

namespace {

// The images only need a device to be made on; they are never drawn. The program's one device: a second
// would answer every later lookup while the other tests draw with the first's shaders.
std::shared_ptr<Media::ResourceBuffer> makeImage() {
    MediaGpu::shared();
    return std::make_shared<Media::ResourceBuffer>(0u, 0u);
}

struct Step {
    enum { Put, Get } action;
    std::string key;
    // Not read for a Get.
    uint64_t pixels = 0;
};

struct Case {
    const char* name;
    // A negative budget means no limit, while 0 is a real limit that only images of 0 pixels fit.
    int32_t budget;
    std::vector<Step> steps;
    std::vector<std::string> kept;
    // Keys whose get has to return null; "x" in one case was never put at all.
    std::vector<std::string> dropped;
    uint64_t total;
};

// Entries go, oldest first, until the total is no longer above the budget. With a budget of 1000,
// 300 and 1001 make 1301; dropping the first leaves 1001, still too much, so the new image goes
// too. Three images of 400 make 1200, and dropping one leaves 800.
const Case cases[] = {
    {"a second image that passes the budget drops the first",
     1000,
     {{Step::Put, "a", 600}, {Step::Put, "b", 500}},
     {"b"},
     {"a"},
     500},
    {"a total equal to the budget is kept",
     1000,
     {{Step::Put, "a", 600}, {Step::Put, "b", 400}},
     {"a", "b"},
     {},
     1000},
    {"an image larger than the budget goes with everything older",
     1000,
     {{Step::Put, "a", 300}, {Step::Put, "big", 1001}},
     {},
     {"a", "big"},
     0},
    {"a key put twice is counted once",
     1000,
     {{Step::Put, "a", 600}, {Step::Put, "a", 300}, {Step::Put, "b", 700}},
     {"a", "b"},
     {},
     1000},
    {"without a get the oldest goes first",
     1000,
     {{Step::Put, "a", 400}, {Step::Put, "b", 400}, {Step::Put, "c", 400}},
     {"b", "c"},
     {"a"},
     800},
    {"a get keeps an entry over ones used earlier",
     1000,
     {{Step::Put, "a", 400}, {Step::Put, "b", 400}, {Step::Get, "a"}, {Step::Put, "c", 400}},
     {"a", "c"},
     {"b"},
     800},
    {"putting a key again makes it the most recent",
     1000,
     {{Step::Put, "a", 400}, {Step::Put, "b", 400}, {Step::Put, "a", 400}, {Step::Put, "c", 400}},
     {"a", "c"},
     {"b"},
     800},
    {"a get of the most recent leaves the order",
     1000,
     {{Step::Put, "a", 300},
      {Step::Put, "b", 300},
      {Step::Put, "c", 300},
      {Step::Get, "c"},
      {Step::Get, "a"},
      {Step::Put, "d", 300}},
     {"a", "c", "d"},
     {"b"},
     900},
    {"a get of an absent key changes nothing",
     1000,
     {{Step::Put, "a", 600}, {Step::Get, "x"}, {Step::Put, "b", 400}},
     {"a", "b"},
     {"x"},
     1000},
    {"a budget of 0 keeps nothing", 0, {{Step::Put, "a", 1}}, {}, {"a"}, 0},
    {"images of no pixels fit a budget of 0",
     0,
     {{Step::Put, "a", 0}, {Step::Put, "b", 0}},
     {"a", "b"},
     {},
     0},
    {"a negative budget never drops anything",
     -1,
     {{Step::Put, "a", 4000000000}, {Step::Put, "b", 4000000000}},
     {"a", "b"},
     {},
     8000000000},
};

TEST(ResourceCacheTest, CountsPixelsAndDropsTheLeastRecentlyUsed) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceCache cache(c.budget);
        for (const Step& step : c.steps) {
            if (step.action == Step::Put)
                cache.put(step.key, makeImage(), step.pixels);
            else
                cache.get(step.key);
        }
        // Total and size are read before the lookups. A size equal to the kept list, with each
        // kept key found, leaves no room for an entry the case does not name.
        EXPECT_EQ(cache.total(), c.total);
        EXPECT_EQ(cache.size(), c.kept.size());
        for (const std::string& key : c.kept)
            EXPECT_NE(cache.get(key), nullptr) << key;
        for (const std::string& key : c.dropped)
            EXPECT_EQ(cache.get(key), nullptr) << key;
    }
}

TEST(ResourceCacheTest, AKeyPutTwiceHoldsTheSecondImage) {
    ResourceCache cache(1000);
    auto firstImage = makeImage();
    std::weak_ptr<Media::ResourceBuffer> first = firstImage;
    cache.put("a", firstImage, 600);
    // Leaves the cache as the only owner, so that the weak pointer can expire when the image is
    // replaced.
    firstImage.reset();
    auto second = makeImage();
    cache.put("a", second, 300);
    EXPECT_TRUE(first.expired()) << "the replaced image is released";
    EXPECT_EQ(cache.get("a"), second);
}

TEST(ResourceCacheTest, ImagesStayWithTheirHoldersAfterTheCacheLetsGo) {
    auto big = makeImage();
    auto kept = makeImage();
    auto cache = std::make_unique<ResourceCache>(1000);
    cache->put("big", big, 1001);
    EXPECT_EQ(big.use_count(), 1) << "dropped by its own put";
    cache->put("kept", kept, 10);
    auto handedOut = cache->get("kept");
    cache.reset();
    // These are `kept` and `handedOut`; the cache's own reference went with the cache.
    EXPECT_EQ(kept.use_count(), 2) << "only the two holders remain";
    EXPECT_EQ(handedOut, kept);
}

} // namespace
