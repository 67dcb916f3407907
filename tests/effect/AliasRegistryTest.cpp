/*
 * Checks how EffectService turns the files of the Alias folder into aliases: which files count,
 * what media and usage they report, what survives a rebuild, and what picking one does. The
 * fixture writes the files before a test constructs its service, because the aliases are expected
 * right after construction. Static helpers reduce the service's lists to plain names that compare
 * with literals. Picking an alias goes to the AliasCommands provider, for which a recording fake
 * stands in.
 */
#include "RegistryFixture.h"
#include "core/Provider.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Effect::EffectService;
using TestSupport::FakeEffect;

// Passed to each service's constructor. Both effects share one class name and differ in their
// display name, which is what effect.name in an alias file refers to.
void registerFilters(EffectService& service) {
    service.registerEffect("FakeEffect",
                           [] { return std::make_shared<FakeEffect>(u"音量調整", 0x203, 2, u""); });
    // Registered last: the first alias is expected to get this effect's order plus one.
    service.registerEffect("FakeEffect",
                           [] { return std::make_shared<FakeEffect>(u"ぼかし", 0x103, 1, u""); });
}

class AliasRegistryTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        writeAlias("fade.object", "[Object]\r\n[Object.0]\r\neffect.name=ぼかし\r\n");
        writeAlias("fade.effect", "[Effect.0]\r\neffect.name=音量調整\r\n");
        writeAlias("logo", "[Effect.0]\r\neffect.name=音量調整\r\n");
        // Only the last extension is cut off, so this becomes logo.old, while the plain logo above
        // has none and yields no entry.
        writeAlias("logo.old.object", "[0]\r\nlayer=0\r\n");
        writeAlias("Upper.OBJECT", "[Object]\r\n");
        // Well formed, but no effect of this name is registered: the alias is still listed, with
        // media and usage 0.
        writeAlias("broken.effect", "[Effect.0]\r\neffect.name=無い\r\n");
        writeAlias("empty.effect", "");
        writeAlias("blur.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    }

    void writeAlias(const std::string& name, const std::string& text) const {
        folder.writeFile(dataPath("Alias/" + name), text);
    }

    static std::vector<std::u16string> entries(const EffectService& service) {
        std::vector<std::u16string> list;
        for (const auto& define : service.aliases())
            list.push_back(define->getKey() +
                           std::u16string(define->getType() == Effect::kObjectAlias ? u"/o" : u"/e"));
        return list;
    }

    static std::vector<std::u16string> menu(const EffectService& service, uint8_t kind, uint8_t media) {
        std::vector<std::u16string> list;
        for (const Effect::EffectMenuDefine* define : service.getEffectMenuList(kind, media, 0))
            list.push_back(define->getKey());
        return list;
    }

    // The key alone is not enough, as fade exists both as an object and as an effect alias. The
    // reference is to the service's own alias, so a test can change it; a missing one throws and
    // fails the test.
    static Effect::AliasDefine& alias(const EffectService& service, std::u16string_view key, uint8_t type) {
        for (const auto& define : service.aliases()) {
            if (define->getKey() == key && define->getType() == type)
                return *define;
        }
        throw std::runtime_error("no such alias");
    }
};

// Eight files give seven entries, as logo has no extension. Within each type the names sort
// without regard to case: Upper comes after logo.old, where comparing character codes would put it
// before fade.
TEST_F(AliasRegistryTest, FilesBecomeEntriesObjectAliasesFirst) {
    EffectService service(registerFilters);
    EXPECT_EQ(entries(service), (std::vector<std::u16string>{u"fade/o", u"logo.old/o", u"Upper/o", u"blur/e",
                                                             u"broken/e", u"empty/e", u"fade/e"}));
    // The registration numbers follow the effects and movements.
    EXPECT_EQ(service.aliases().front()->order, service.findEffect(u"ぼかし").order + 1);
    // Neither the unknown effect in broken.effect nor the empty file is reported as an error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(AliasRegistryTest, MediaAndUsageComeFromTheEffectOfAnEffectAlias) {
    EffectService service(registerFilters);
    const struct {
        const char16_t* key;
        uint8_t type;
        uint8_t media;
        uint8_t usage;
    } rows[] = {
        {u"fade", Effect::kEffectAlias, 2, 2},  {u"blur", Effect::kEffectAlias, 1, 1},
        {u"fade", Effect::kObjectAlias, 0, 0},  {u"broken", Effect::kEffectAlias, 0, 0},
        {u"empty", Effect::kEffectAlias, 0, 0},
    };
    for (const auto& row : rows) {
        const Effect::AliasDefine& define = alias(service, row.key, row.type);
        EXPECT_EQ(define.getMediaType(), row.media);
        EXPECT_EQ(define.getUsage(), row.usage);
        EXPECT_EQ(define.getName(), row.key);
    }
    // Filter menus list the effect aliases whose media passes; object menus list the object aliases.
    EXPECT_EQ(menu(service, 201, 2), (std::vector<std::u16string>{u"音量調整", u"fade"}));
    // broken and empty have media 0 and appear in neither filter menu.
    EXPECT_EQ(menu(service, 201, 1), (std::vector<std::u16string>{u"ぼかし", u"blur"}));
    EXPECT_EQ(menu(service, 200, 0), (std::vector<std::u16string>{u"fade", u"logo.old", u"Upper"}));
}

TEST_F(AliasRegistryTest, MediaIsReadAgainUntilTheFileNamesAKnownEffect) {
    EffectService service(registerFilters);
    const Effect::AliasDefine& broken = alias(service, u"broken", Effect::kEffectAlias);
    EXPECT_EQ(broken.getMediaType(), 0);
    writeAlias("broken.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    EXPECT_EQ(broken.getMediaType(), 1);
    // Once read, a deleted file changes nothing until the next rebuild.
    std::filesystem::remove(folder.path() / dataPath("Alias/broken.effect"));
    // Usage was not asked for before the file was removed, so this 1 shows that the read for the
    // media type stored both.
    EXPECT_EQ(broken.getUsage(), 1);
    service.rebuildAliases();
    EXPECT_EQ(entries(service).size(), 6u);
}

TEST_F(AliasRegistryTest, RebuildKeepsLabelsAndOrders) {
    EffectService service(registerFilters);
    // Set by hand, so that an order kept over the rebuild can be told from a newly assigned one.
    alias(service, u"fade", Effect::kObjectAlias).order = 3;
    service.setAliasLabel(u"fade", u"私の");
    EXPECT_EQ(alias(service, u"fade", Effect::kObjectAlias).label, u"私の");
    EXPECT_TRUE(alias(service, u"fade", Effect::kEffectAlias).label.empty()); // only the first of the name
    writeAlias("new.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    service.rebuildAliases();
    service.setAliasLabel(u"new", u"新");
    EXPECT_EQ(alias(service, u"fade", Effect::kObjectAlias).label, u"私の");
    EXPECT_EQ(alias(service, u"fade", Effect::kObjectAlias).order, 3);
    EXPECT_EQ(alias(service, u"new", Effect::kEffectAlias).label, u"新");
    const auto labels = service.getEffectLabelList();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(*labels[0], u"私の");
    EXPECT_EQ(*labels[1], u"新");
    // The label is saved as UTF-8 in a section named by the alias type and key.
    EXPECT_EQ(settings.findSection("Effect.object.fade").findValue("label").text, "私の");
}

// Stands for the timeline's alias commands: keeps what was asked.
class FakeAliasCommands : public Effect::AliasCommands {
public:
    void loadObjectAlias(const std::u16string& path, int32_t layer, int32_t frame) override {
        // Each number becomes one character, so layer and frame must be 0 to 9; layer 1 and frame
        // 2 are recorded as "1 2".
        calls.push_back(path + u" " + std::u16string(1, char16_t(u'0' + layer)) + u" " +
                        std::u16string(1, char16_t(u'0' + frame)));
    }
    void loadEffectAlias(const std::shared_ptr<Edit::Object>&, const std::u16string& path,
                         Effect::EffectBase*, bool replace) override {
        calls.push_back(path + (replace ? u" replace" : u" add"));
    }

    std::vector<std::u16string> calls;

private:
    // Makes this object the AliasCommands in use while it lives. Without one createObject throws,
    // which the test below checks before it creates the fake.
    System::Provider<Effect::AliasCommands> provider_{*this};
};

TEST_F(AliasRegistryTest, PickingAnAliasRunsItsCommandWithTheFilePath) {
    EffectService service(registerFilters);
    EXPECT_THROW(alias(service, u"fade", Effect::kObjectAlias).createObject(1, 2), std::runtime_error);
    FakeAliasCommands commands;
    alias(service, u"fade", Effect::kObjectAlias).createObject(1, 2);
    alias(service, u"fade", Effect::kEffectAlias).setEffect({}, nullptr, true);
    const std::u16string folderPath = folder.wide(dataPath("Alias/"));
    EXPECT_EQ(commands.calls, (std::vector<std::u16string>{folderPath + u"fade.object 1 2",
                                                           folderPath + u"fade.effect replace"}));
}

} // namespace
