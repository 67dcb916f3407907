/*
 * Checks the list of scene transitions, the two noise tables and the GPU textures that hold such
 * noise. The list test builds a small install folder and compares the entries with the built-in
 * wipes followed by the picture files found there. The table tests look at the values, at their
 * being the same on every build, and at the error raised when memory runs out, which is provoked
 * in a child process. The texture tests need a device and a resource holder, set up by their
 * fixture, and ask for one texture from several threads.
 */
#include "media/TransitionList.h"

#include "MediaGpu.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "media/Direct2DService.h"
#include "media/Dxgi.h"
#include "media/NoiseTables.h"
#include "media/ResourceHolder.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <new>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Holds the address space at what the process uses and takes the heap's free room but for small
// pieces, so that allocations of 64 KB and more fail while messages can still be made.
void starveLargeAllocations() {
    // The first number in statm is the size of the whole address space in pages, the same quantity
    // that RLIMIT_AS limits.
    size_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0u);
    rlimit limit{};
    // The hard limit is lowered along with the soft one, and an ordinary process cannot raise it
    // again. Call this only in a process that is about to end.
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    // Static arrays, so that the bookkeeping needs neither the heap being emptied nor a megabyte
    // of stack. Their room is already part of the size measured above.
    static void* taken[1 << 16];
    static size_t sizes[1 << 16];
    size_t count = 0;
    // Starts at 16 MB and halves the size only when an allocation fails, so large gaps are used up
    // before small ones. It stops below 64 bytes or when the array is full.
    for (size_t size = size_t(1) << 24; size >= 64 && count < std::size(taken);) {
        void* block = std::malloc(size);
        if (!block) {
            size /= 2;
            continue;
        }
        taken[count] = block;
        sizes[count++] = size;
    }
    // Blocks up to 32 KB go back to the heap to leave room for exceptions and messages; the larger
    // ones stay taken on purpose.
    for (size_t i = 0; i < count; ++i)
        if (sizes[i] <= (size_t(32) << 10))
            std::free(taken[i]);
}

using Resource::PathData;
using Resource::TransitionEntry;
using Resource::TransitionList;

// The files hold a single letter, so listing them cannot depend on a picture that decodes. "zz" is
// written before "B wipe" but expected after it, and note.txt must not appear.
TEST(TransitionListTest, BuiltInWipesInTheirOrderThenThePictureFilesByName) {
    TestSupport::TempFolder folder;
    folder.writeFile("install/data/Transition/zz.png", "x");
    folder.writeFile("install/data/Transition/B wipe.png", "x");
    folder.writeFile("install/data/Transition/note.txt", "x");
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    // The entries point into these shapes without owning them, as the pointer comparison below
    // shows, so the shapes are declared first and outlive the list.
    const auto shapes = PathData::buildShapes();
    const TransitionList list(shapes);

    struct Expected {
        std::u16string name;
        PathData::Shape shape;
        float scale;
        int32_t type;
    };
    const Expected builtIn[] = {
        {u"ワイプ(円)", PathData::Circle, std::sqrt(2.0f), TransitionEntry::Shape},
        {u"ワイプ(四角)", PathData::Diamond, 2, TransitionEntry::Shape},
        {u"ワイプ(時計)", PathData::Square, 1, TransitionEntry::Clock},
        {u"ワイプ(横)", PathData::Square, 1, TransitionEntry::Horizontal},
        {u"ワイプ(縦)", PathData::Square, 1, TransitionEntry::Vertical},
        {u"ワイプ(星型)", PathData::Star, 3, TransitionEntry::Shape},
        {u"ワイプ(ハート)", PathData::Heart, 2.2f, TransitionEntry::Shape},
    };
    // Seven built-in wipes and two PNG files.
    ASSERT_EQ(list.size(), 9u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].name, builtIn[i].name);
        EXPECT_EQ(list[i].pathData, shapes[builtIn[i].shape].get());
        EXPECT_EQ(list[i].scale, builtIn[i].scale);
        EXPECT_EQ(list[i].type, builtIn[i].type);
        EXPECT_TRUE(list[i].file.empty());
    }
    EXPECT_EQ(list[7].name, u"B wipe");
    EXPECT_EQ(list[8].name, u"zz");
    for (size_t i = 7; i < 9; ++i) {
        // An entry made from a file has no path; its picture file takes that place, and its name
        // is the file's title without the extension.
        EXPECT_EQ(list[i].pathData, nullptr);
        EXPECT_EQ(list[i].type, TransitionEntry::Shape);
        EXPECT_EQ(System::FileName::getTitle(list[i].file), list[i].name);
    }
    EXPECT_EQ(list.names().size(), 9u);
    EXPECT_EQ(list.names()[2], u"ワイプ(時計)");
}

std::vector<float> valuesOf(const Resource::NoiseTables::Table& table) {
    return {table.values().begin(), table.values().end()};
}

TEST(NoiseTablesTest, ShuffledRampHoldsEveryStepOnceInAFixedOrder) {
    const std::vector<float> ramp = valuesOf(Resource::NoiseTables::shuffledRamp());
    ASSERT_EQ(ramp.size(), 65536u);
    const float first[] = {8159, 50037, 56234, 13543};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ramp[i], first[i] / 65535.0f) << i;
    std::vector<float> sorted = ramp;
    std::sort(sorted.begin(), sorted.end());
    // Sixteen samples, from 0 to 61455, show that the sorted values are k / 65535. The search for
    // equal neighbours below then covers the whole table for duplicates.
    for (uint32_t k = 0; k < 65536; k += 4097)
        ASSERT_EQ(sorted[k], float(k) / 65535.0f);
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(valuesOf(Resource::NoiseTables::shuffledRamp()), ramp);
}

// Each value is the weighted sum of its 3 × 3 neighbourhood of white noise, wrapped at the edges.
TEST(NoiseTablesTest, SmoothNoiseSpansAHalfEitherWayAndWraps) {
    const std::vector<float> noise = valuesOf(Resource::NoiseTables::smoothNoise());
    ASSERT_EQ(noise.size(), 65536u);
    const auto [low, high] = std::minmax_element(noise.begin(), noise.end());
    // Exact comparison is intended: the extremes must land on the ends of the range, not merely
    // near them.
    EXPECT_EQ(*low, -0.5f);
    EXPECT_EQ(*high, 0.5f);
    for (float v : noise)
        ASSERT_TRUE(std::isfinite(v));
    // Smoothing leaves neighbours close: the mean step is far below that of white noise (1/3 of the span).
    double step = 0;
    // The last column is compared with column 0 of the same row, so a seam at the edge would add
    // to the mean as well.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            step += std::fabs(noise[y * 256 + x] - noise[y * 256 + (x + 1) % 256]);
    EXPECT_LT(step / 65536, 0.15);
    EXPECT_EQ(valuesOf(Resource::NoiseTables::smoothNoise()), noise);
}

// In a child process whose address space cannot grow and whose heap has only small pieces left: a table
// cannot be had, and it fails as the aligned buffers of the system do. The sanitizers keep memory of
// their own, so only the plain build runs it.
TEST(NoiseTablesDeathTest, ATableThatCannotBeAllocatedIsTheOutOfMemoryError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators do not fail as the system's does";
#endif
    using Builder = Resource::NoiseTables::Table (*)();
    // The child compares the whole message with this text, so a change of wording in the buffer's
    // error breaks the test.
    static constexpr std::string_view kOutOfMemory =
        "Cannot allocate memory\n\n[Place]\nSystem::AlignedBuffer::allocMemory()";
    for (const Builder build : {&Resource::NoiseTables::shuffledRamp, &Resource::NoiseTables::smoothNoise}) {
        // This style starts the test program afresh for the child, so the lowered limit never
        // reaches the parent and no threads are carried over.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                starveLargeAllocations();
                try {
                    build();
                } catch (const std::bad_alloc&) {
                    // Each outcome has its own exit code: 0 for the expected message, 3 for a
                    // plain bad_alloc, 4 for another message and 5 when the table was built after
                    // all.
                    std::_Exit(3);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "%s", error.what());
                    std::_Exit(std::string_view(error.what()) == kOutOfMemory ? 0 : 4);
                }
                std::_Exit(5);
            },
            testing::ExitedWithCode(0), "");
    }
}

class NoiseTexturesTest : public MediaGpu::Test {
protected:
    // The configuration file and the folder variables are in place before the setting service is
    // made, and the holder comes last.
    void SetUp() override {
        MediaGpu::Test::SetUp();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        holder = std::make_unique<Resource::ResourceHolder>();
    }
    // Undone in reverse, with the holder released while the base fixture's device is still there.
    void TearDown() override {
        holder.reset();
        settings.reset();
        MediaGpu::Test::TearDown();
    }

    TestSupport::TempFolder folder;
    Media::Direct2DService direct2d;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Resource::ResourceHolder> holder;
};

// Render threads ask at once: one texture is made and every one of them gets it.
TEST_F(NoiseTexturesTest, EachTextureIsMadeOnceForAllThreads) {
    // Asking for the device's entry does not create the texture, so it is still empty here.
    EXPECT_FALSE(holder->shuffledRampTexture.onThisDevice().resource);
    std::vector<const Media::ResourceBuffer*> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that no longer grows, so no lock is
    // needed; the results are read after all threads are joined.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = holder->shuffledRampTexture.createResource().get(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* texture : seen)
        EXPECT_EQ(texture, seen[0]);
    // The reference is used after the returned pointer is gone, so it relies on the holder keeping
    // the texture alive.
    const auto& ramp = *holder->shuffledRampTexture.createResource();
    EXPECT_EQ(ramp.width, 256u);
    EXPECT_EQ(ramp.height, 256u);
    EXPECT_EQ(ramp.format, Media::Dxgi::R32_FLOAT);
    const auto& noise = *holder->smoothNoiseTexture.createResource();
    EXPECT_NE(&noise, &ramp);
    EXPECT_EQ(noise.format, Media::Dxgi::R32_FLOAT);
}

} // namespace
