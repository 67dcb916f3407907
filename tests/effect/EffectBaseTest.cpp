/*
 * Checks how an effect identifies itself, clones, copies item data and stores itself as a section
 * of a settings file. The small effects declared here own their items as members, which register
 * through itemList(), so declaration order becomes the order of items() and of the saved lines.
 * Section tests pass an effect to saved(), which writes it to a temporary file and returns the raw
 * text; loading tests feed text to IniFile::loadMemory and hand the found section to
 * loadIniSectionParameter.
 */
#include "effect/EffectBase.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementLookup.h"
#include "effect/Movements.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Effect;
using ::testing::HasSubstr;

// One array shared by the TestFilter objects. isSameDefinition compares the address of the name,
// so a clone matches its original because both were given this pointer.
constexpr char16_t kBlurName[] = u"ぼかし";

class TestFilter : public EffectBase {
public:
    TestFilter() : EffectBase(kBlurName, 0x103, 1, u"ぼかし") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TestFilter>(); }

    EffectItemNumber range{itemList(), u"範囲", 5, 0, 500, 1};
    EffectItemCheck fixed{itemList(), u"サイズ固定", false};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
};

// Same text as TestFilter's name, other storage.
class LookAlike : public EffectBase {
public:
    LookAlike() : EffectBase(name_, 0x103, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<LookAlike>(); }
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 500, 1};

private:
    static constexpr char16_t name_[] = u"ぼかし";
};

class TwoItems : public EffectBase {
public:
    TwoItems() : EffectBase(u"二", 0x103, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TwoItems>(); }
    EffectItemCheck a{itemList(), u"a", false};
    EffectItemCheck b{itemList(), u"b", false};
};

// Names of one, two, three and four UTF-8 bytes per character.
class WideNames : public EffectBase {
public:
    WideNames() : EffectBase(u"幅", 0x103, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<WideNames>(); }
    EffectItemNumber ascii{itemList(), u"a", 0, -100, 100, 1};
    EffectItemNumber latin{itemList(), u"ü", 0, -100, 100, 1};
    EffectItemNumber kanji{itemList(), u"範囲", 0, -100, 100, 1};
    // U+29E3D lies above U+FFFF and takes two char16_t units, a surrogate pair, which must be
    // joined when the name is matched with the UTF-8 key of a section.
    EffectItemNumber astral{itemList(), u"\U00029E3D", 0, -100, 100, 1};
};

TEST(EffectBase, HeadFieldsAndTypeWord) {
    TestFilter filter;
    EXPECT_EQ(filter.kind(), kKindFilter);
    EXPECT_EQ(filter.media(), kMediaVideo);
    EXPECT_EQ(filter.typeWord(), 0x103);
    EXPECT_EQ(filter.items().size(), 3u);
    EXPECT_EQ(filter.items()[0]->name(), u"範囲");
    EXPECT_EQ(filter.items()[2]->typeCode(), kItemColor);
}

// The render operations are tested with the render context, in the render tests.
TEST(EffectBase, DefaultsOfTheOptionalOperations) {
    TestFilter filter;
    EffectEventRecord event;
    EXPECT_EQ(filter.getDefaultInputEffect(), nullptr);
    EXPECT_EQ(filter.getDisplayName(), u"ぼかし");
    EXPECT_EQ(filter.getProperty(0), 0);
    EXPECT_EQ(filter.getWaveform(), nullptr);
    EXPECT_FALSE(filter.handleEvent(event));
    EXPECT_FALSE(filter.acceptFile(event));
}

TEST(EffectBase, DefinitionIsRecognisedByNamePointerOnly) {
    TestFilter a;
    auto b = a.clone();
    LookAlike c;
    EXPECT_TRUE(a.isSameDefinition(*b));
    EXPECT_FALSE(a.isSameDefinition(c));
}

TEST(EffectBase, CloneHasALargerIdAndTheConstructorValues) {
    TestFilter prototype;
    // Changes the prototype before cloning: clone() builds a new object with make_shared, so the
    // copy starts at the constructor's 5 and takes over the 42 through setItemData.
    prototype.range.storeValue(42, 0);
    auto instance = prototype.clone();
    EXPECT_GT(instance->instanceId(), prototype.instanceId());
    auto& copy = static_cast<TestFilter&>(*instance);
    EXPECT_EQ(copy.range.values[0], 5);
    copy.setItemData(prototype);
    EXPECT_EQ(copy.range.values[0], 42);
}

TEST(EffectBase, SetItemDataCopiesValuesAndMovementsButNoFlags) {
    TestFilter source, target;
    source.range.fromString("0,100,直線移動,1");
    source.color.fromString("102030");
    source.disabled = true;
    target.setItemData(source);
    EXPECT_TRUE(target.range.equals(source.range));
    EXPECT_EQ(target.range.toString(), "0,100,直線移動,1");
    EXPECT_EQ(target.color.toString(), "102030");
    EXPECT_FALSE(target.disabled);
}

TEST(EffectBase, SetItemDataRefusesAnotherItemCountAndChangesNothing) {
    TestFilter target;
    // Two items against three in TestFilter. The count has to be checked before the first value is
    // copied, otherwise the exception would leave the target half changed.
    TwoItems other;
    other.a.value = true;
    EXPECT_THAT(TestSupport::thrownText([&] { target.setItemData(other); }),
                HasSubstr("different number of items."));
    EXPECT_EQ(target.range.values[0], 5);
}

TEST(EffectBase, InstanceIdsStayUniqueAcrossThreads) {
    constexpr int kPerThread = 200;
    // A separate list per thread, so the push_back calls need no lock. Four threads with 200
    // objects each give 800 ids; after sorting, a repeated id would stand next to its twin.
    std::vector<uint64_t> ids[4];
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back([&list] {
            for (int i = 0; i < kPerThread; ++i)
                list.push_back(TwoItems().instanceId());
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<uint64_t> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

} // namespace

namespace {

using namespace Effect;

class NoItems : public Effect::EffectBase {
public:
    NoItems() : EffectBase(u"空", 0x101, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<NoItems>(); }
};

// A file in the system's temporary folder, removed again at the end.
class TempFile {
public:
    // Composes a path but creates no file. The process id keeps test programs running at the same
    // time apart, and the counter separates several objects within one process.
    TempFile()
        : path_(std::filesystem::temp_directory_path() / ("effect_section_" + std::to_string(::getpid()) +
                                                          "_" + std::to_string(counter_++) + ".ini")) {}
    ~TempFile() { std::filesystem::remove(path_); }
    std::u16string wide() const { return path_.u16string(); }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

std::string saved(const Effect::EffectBase& effect) {
    // Declared before the writer and so destroyed after it: the path is removed once the writer is
    // gone. The returned string is built before either destructor runs.
    TempFile file;
    System::IniFile::Save out(file.wide());
    out.writeSection("Effect.0");
    effect.saveIniSectionParameter(out);
    out.commit();
    return file.read();
}

TEST(EffectSection, EffectWithoutItemsIsOneLine) {
    EXPECT_EQ(saved(NoItems()), "[Effect.0]\r\neffect.name=空\r\n");
}

TEST(EffectSection, FlagsThatAreOnThenItemsInOrder) {
    TestFilter filter;
    filter.disabled = true;
    filter.locked = true;
    filter.range.fromString("0,100,直線移動,0");
    // Flags come before the items, and folded has no line because it is off. The range item has a
    // step of 1, so its values are written without decimals.
    EXPECT_EQ(saved(filter), "[Effect.0]\r\neffect.name=ぼかし\r\neffect.disable=1\r\ndisplay.lock=1\r\n"
                             "範囲=0,100,直線移動,0\r\nサイズ固定=0\r\n色=ffffff\r\n");
}

TEST(EffectSection, ReadingKeepsMissingItemsAndSkipsBadOnes) {
    System::IniFile ini;
    ini.loadMemory("[Effect.0]\neffect.name=ぼかし\ndisplay.hide=1\n範囲=abc\n色=102030\n");
    TestFilter filter;
    filter.fixed.value = true;
    filter.disabled = true;
    TestSupport::LogCapture log;
    // Flags and items treat a missing key differently: disabled, set to true above, falls back to
    // false, while fixed keeps its true. The failed range stays at 5 and costs one warning, and
    // reading goes on to the colour after it.
    filter.loadIniSectionParameter(ini.findSection("Effect.0"));
    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    EXPECT_FALSE(filter.disabled);
    EXPECT_TRUE(filter.folded);
    EXPECT_FALSE(filter.locked);
    EXPECT_EQ(filter.range.values[0], 5);
    EXPECT_TRUE(filter.fixed.value);
    EXPECT_EQ(filter.color.toString(), "102030");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Effect::EffectBase::loadIniSectionParameter: invalid stod argument");
}

TEST(EffectSection, ItemsAreFoundByNameInAnyOrder) {
    // Rows cover file order, reverse order, unknown keys in between and missing keys. Names must
    // match in full: 範 and 範囲x do not fill 範囲, and u does not fill ü, so the third row leaves
    // latin at its constructor value 0 despite u=7.
    const struct {
        const char* text;
        std::vector<int32_t> values; // a, ü, 範囲, the astral name
    } cases[] = {
        {"a=1\nü=2\n範囲=3\n\U00029E3D=4\n", {1, 2, 3, 4}},
        {"\U00029E3D=4\n範囲=3\nü=2\na=1\n", {1, 2, 3, 4}},
        {"a=1\nその他=9\n範=8\n範囲=3\nu=7\n\U00029E3D=4\n", {1, 0, 3, 4}},
        {"display.lock=1\nü=2\n範囲x=5\n", {0, 2, 0, 0}},
        {"範囲=3\na=1\n", {1, 0, 3, 0}},
    };
    for (const auto& row : cases) {
        System::IniFile ini;
        ini.loadMemory(std::string("[Effect.0]\neffect.name=幅\n") + row.text);
        WideNames effect;
        effect.loadIniSectionParameter(ini.findSection("Effect.0"));
        const std::vector<int32_t> read = {effect.ascii.values[0], effect.latin.values[0],
                                           effect.kanji.values[0], effect.astral.values[0]};
        EXPECT_EQ(read, row.values) << row.text;
    }
}

TEST(EffectSection, SaveThenLoadGivesTheSameValues) {
    TestFilter source;
    source.range.fromString("1,2,3,補間移動,1");
    // An empty text marks the colour as unset, a state that has to survive the file as an empty
    // value instead of turning into a real colour.
    source.color.fromString("");
    source.folded = true;
    System::IniFile ini;
    ini.loadMemory(saved(source));
    TestFilter target;
    target.loadIniSectionParameter(ini.findSection("Effect.0"));
    for (size_t i = 0; i < source.items().size(); ++i)
        EXPECT_TRUE(target.items()[i]->equals(*source.items()[i])) << i;
    EXPECT_TRUE(target.folded);
}

} // namespace
