/*
 * Checks the palettes from file text through the manager to the table of preset colours that other
 * code reads. Tests write palette files, call reloadPalette, change an entry's name with
 * updatePalette, and then compare the files, the menu lists and Media::presetColors. A colour name
 * belongs to one entry at a time, so a single rename can touch several palettes. Published tables
 * must stay unchanged, because readers may still hold an older one.
 */
#include "effect/Palette.h"

#include "RegistryFixture.h"
#include "core/Provider.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "media/PresetColors.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The result points into the list, so the caller must keep the table alive while using it.
const Media::PresetColor* findColor(const Media::PresetColorList& list, std::u16string_view name) {
    for (const Media::PresetColor& color : list)
        if (color.name == name)
            return &color;
    return nullptr;
}
bool hasColor(const Media::PresetColorList& list, std::u16string_view name) {
    return findColor(list, name) != nullptr;
}
// A missing name records a failure and returns zeros, so the test can go on without following a
// null pointer.
std::array<float, 4> colorOf(const Media::PresetColorList& list, std::u16string_view name) {
    const Media::PresetColor* found = findColor(list, name);
    EXPECT_NE(found, nullptr) << "no preset colour of that name";
    return found ? std::array<float, 4>{found->color.r, found->color.g, found->color.b, found->color.a}
                 : std::array<float, 4>{};
}

using Effect::Palette;
using Effect::PaletteDefine;
using Effect::PaletteEntry;
using Effect::PaletteManager;

class PaletteTest : public TestSupport::RegistryFixture {
protected:
    std::u16string defaultPath(const std::string& name) const {
        return folder.wide(dataPath("Default/" + name));
    }
    void writePalette(const std::string& name, const std::string& text) const {
        folder.writeFile(dataPath("Default/" + name), text);
    }
    std::string readPalette(const std::string& name) const {
        return folder.readFile(dataPath("Default/" + name));
    }

    // Rounds to the nearest byte, as the writer is expected to: 0.25 * 255 + 0.5 = 64.25 gives 40
    // in hex. The buffer holds six digits and the terminator for components from 0 to 1.
    static std::string bytesOf(const PaletteEntry& entry) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x%02x%02x", int(entry.color[0] * 255 + 0.5f),
                      int(entry.color[1] * 255 + 0.5f), int(entry.color[2] * 255 + 0.5f));
        return text;
    }

    // Throws for an unknown name because a reference cannot express "not found". The palette
    // belongs to the manager, and changes made through updatePalette show up in it.
    static Palette& palette(PaletteManager& manager, std::u16string_view name) {
        for (Effect::PaletteDefine* define : manager.getPaletteMenuList()) {
            if (define->palette->name == name)
                return *define->palette;
        }
        throw std::runtime_error("no such palette");
    }

    static std::vector<std::u16string> presetNames(const PaletteManager& manager) {
        std::vector<std::u16string> names;
        for (const std::u16string* name : manager.getPresetColorList())
            names.push_back(*name);
        return names;
    }
};

TEST_F(PaletteTest, AnEmptyFolderGetsTheDefaultPalette) {
    Effect::EffectService service;
    const std::string text = readPalette("default.palette");
    // Finding the text at position 0 with rfind means that the file starts with it.
    EXPECT_EQ(text.rfind("0=ffffff|white\r\n1=dfdfdf\r\n2=bfbfbf\r\n3=9f9f9f\r\n4=808080\r\n5=606060\r\n"
                         "6=404040\r\n7=202020\r\n8=ff0000|red\r\n9=df0000\r\n",
                         0),
              0u);
    // The leading line break ties the match to a whole line, so an index such as 140 could not
    // satisfy it.
    EXPECT_NE(text.find("\r\n40=0000ff|blue\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n56=000000|black\r\n57=000000\r\n"), std::string::npos);
    // The last line is eleven characters long with its line break, so this proves that nothing
    // follows entry 63.
    EXPECT_EQ(text.size() - text.rfind("63=000000\r\n"), 11u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
    // Only named entries become preset colours, so 64 entries yield eight names, in file order.
    EXPECT_EQ(presetNames(service.palettes()),
              (std::vector<std::u16string>{u"white", u"red", u"yellow", u"green", u"aqua", u"blue",
                                           u"magenta", u"black"}));
    const auto table = Media::presetColors();
    EXPECT_EQ(colorOf(*table, u"yellow"), (std::array<float, 4>{1, 1, 0, 1}));
}

TEST_F(PaletteTest, FileLines) {
    // Each row is one line and its effect on entry 5. Blanks around the fields are dropped and
    // text after a second bar is ignored. The index is read as a leading number, so "5x" and "+5"
    // both mean 5, while 70, -1 and "x" name no entry. A colour needs exactly six hex digits;
    // otherwise the entry stays black and unnamed.
    const struct {
        const char* line;
        const char* color; // entry 5 afterwards
        const char16_t* name;
    } rows[] = {
        {"5=ff0000", "ff0000", u""},
        {"5=ff0000|", "ff0000", u""},
        {"5= ff0000 |red", "ff0000", u"red"},
        {"5=ff8000|orange|more", "ff8000", u"orange"},
        {" 5x=00FF00|緑", "00ff00", u"緑"},
        {"+5=0000ff", "0000ff", u""},
        {"5=ff0000\r", "ff0000", u""},
        // A carriage return inside a name could not be written back: the name is refused.
        {"5=ff0000|a\r|b", "ff0000", u""},
        {"5=ff0000|\rred", "ff0000", u""},
        {"70=ff0000", "000000", u""},
        {"-1=ff0000", "000000", u""},
        {"x=ff0000", "000000", u""},
        {"5=ff0000ff", "000000", u""},
        {"5=gg0000", "000000", u""},
        {"5=", "000000", u""},
        {"5=ff0000=", "000000", u""},
        {";5=ff0000", "000000", u""},
    };
    for (const auto& row : rows) {
        // The tested line stands between two good ones, so a bad line that stopped the parser or
        // shifted the entries would show in entries 1 and 3.
        writePalette("p.palette", std::string("1=ffffff|one\n") + row.line + "\n3=808080");
        const std::vector<PaletteEntry> entries = PaletteDefine::loadPaletteFile(defaultPath("p.palette"));
        ASSERT_EQ(entries.size(), 64u) << row.line;
        EXPECT_EQ(bytesOf(entries[5]), row.color) << row.line;
        EXPECT_EQ(entries[5].name, row.name) << row.line;
        // Files carry no alpha, so it is 1 even for entries whose line was refused.
        EXPECT_EQ(entries[5].color[3], 1.0f);
        EXPECT_EQ(entries[1].name, u"one"); // the rest of the file still loads
        EXPECT_EQ(bytesOf(entries[3]), "808080");
        EXPECT_EQ(bytesOf(entries[63]), "000000");
    }
    writePalette("p.palette", "5=ff0000|a\n5=00ff00\n");
    EXPECT_EQ(PaletteDefine::loadPaletteFile(defaultPath("p.palette"))[5].name, u""); // the later line wins
    // An unreadable file gives no entries at all, which callers can tell from a readable file
    // without valid lines, where 64 black entries come back.
    EXPECT_TRUE(PaletteDefine::loadPaletteFile(defaultPath("missing.palette")).empty());
}

TEST_F(PaletteTest, WrittenColoursRoundAndClamp) {
    std::vector<PaletteEntry> entries(64);
    // The components are written as 0.5 * 255 = 127.5, rounded to 80 in hex, 1.2 limited to ff,
    // and -0.1 limited to 00.
    entries[0] = {{0.5f, 1.2f, -0.1f, 1.0f}, u"名前"};
    entries[1].color = {1.0f / 255, 0.25f, 0.75f, 1.0f};
    PaletteDefine::savePaletteFile(u"%Default%/w.palette", entries);
    const std::string text = readPalette("w.palette");
    EXPECT_EQ(text.rfind("0=80ff00|名前\r\n1=0140bf\r\n2=000000\r\n", 0), 0u);
    const auto back = PaletteDefine::loadPaletteFile(defaultPath("w.palette"));
    EXPECT_EQ(back[0].name, u"名前");
    EXPECT_EQ(bytesOf(back[1]), "0140bf");
}

TEST_F(PaletteTest, AColourNameIsUniqueAcrossPalettes) {
    writePalette("a.palette", "0=ff0000|red\n1=ffffff|white\n");
    writePalette("b.palette", "0=800000|red\n2=00ff00|green\n");
    PaletteManager manager;
    manager.reloadPalette();
    // Both name red: the first palette's colour is the preset colour.
    EXPECT_EQ(presetNames(manager), (std::vector<std::u16string>{u"red", u"white", u"green"}));
    const auto before = Media::presetColors();
    EXPECT_EQ(colorOf(*before, u"red")[0], 1.0f);

    // Giving "white" to entry 5 of b takes it from entry 1 of a, and both files are saved. Entry 5
    // is black, so the preset colour white turns black: the name moves, the colours stay.
    ASSERT_TRUE(manager.updatePalette(palette(manager, u"b"), 5, u"white"));
    EXPECT_EQ(readPalette("a.palette").find("white"), std::string::npos);
    EXPECT_NE(readPalette("b.palette").find("\r\n5=000000|white\r\n"), std::string::npos);
    EXPECT_EQ(colorOf(*Media::presetColors(), u"white")[0], 0.0f);
    EXPECT_EQ(colorOf(*before, u"white")[0], 1.0f); // a table once handed out never changes

    // No value clears the name. The red in b, hidden until now by the one in a, takes over with
    // 0x80 = 128.
    ASSERT_TRUE(manager.updatePalette(palette(manager, u"a"), 0, std::nullopt));
    // Each name keeps the order stored for it.
    EXPECT_EQ(presetNames(manager), (std::vector<std::u16string>{u"red", u"white", u"green"}));
    EXPECT_EQ(colorOf(*Media::presetColors(), u"red")[0], 128.0f / 255);
}

TEST_F(PaletteTest, NamesThatCannotStandInAFileAreRefused) {
    writePalette("a.palette", "0=ff0000|red\n");
    PaletteManager manager;
    manager.reloadPalette();
    const std::string file = readPalette("a.palette");
    // The equals sign, the bar and line breaks structure the file, so such a name would be read
    // back differently. Refusal must leave both the entry and the file untouched.
    for (const char16_t* name : {u"a=b", u"a|b", u"a\nb", u"a\rb", u"=", u"|"}) {
        EXPECT_FALSE(manager.updatePalette(palette(manager, u"a"), 0, std::u16string(name)));
        EXPECT_EQ(palette(manager, u"a").entries[0].name, u"red");
    }
    EXPECT_EQ(readPalette("a.palette"), file);
    // Blanks inside a name and a semicolon are fine, since a semicolon marks a comment only at the
    // start of a line.
    EXPECT_TRUE(manager.updatePalette(palette(manager, u"a"), 0, std::u16string(u"赤 い;色")));
}

// Stands for the edit service: runs the change and counts the scopes.
class CountingScopes : public Effect::EditScopes {
public:
    // The change has to be called here; counting alone would leave the preset colours as they
    // were.
    void runInUpdateScope(const std::function<void()>& change) override {
        ++scopes;
        change();
    }
    int scopes = 0;

private:
    // Declared after the counter, so the counter is ready before the object can be found as the
    // edit scopes.
    System::Provider<Effect::EditScopes> provider_{*this};
};

TEST_F(PaletteTest, PresetColoursKeepTheirMenuOptionsAndRebuildInOneScope) {
    writePalette("a.palette", "0=ff0000|red\n1=00ff00|green\n");
    PaletteManager manager;
    manager.reloadPalette();
    // The backslash checks that a label survives being stored in the settings and read back.
    manager.getPresetColorMenuList().front()->label = u"色\\赤";
    manager.getPresetColorMenuList().front()->order = 99;
    // Created after the first load, so the count covers only the rebuild caused by updatePalette.
    CountingScopes scopes;
    ASSERT_TRUE(manager.updatePalette(palette(manager, u"a"), 2, u"blue"));
    EXPECT_EQ(scopes.scopes, 1);
    // The list is fetched again because the rebuild replaces the menu entries; the stored options
    // carry label and order over.
    const auto list = manager.getPresetColorMenuList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.back()->name, u"red");
    EXPECT_EQ(list.back()->label, u"色\\赤");
    // A new name takes the next number: numbering never starts again.
    EXPECT_EQ(list[1]->name, u"blue");
    // The first list used 0 and 1, and the rebuild spends 2 and 3 on red and green even though
    // their stored orders win. Blue therefore gets 4 and sorts between green with 1 and red with
    // 99.
    EXPECT_EQ(list[1]->order, 4);
    EXPECT_EQ(settings.findSection("Color.red").findValue("order").text, "99");
}

// The text drawing reads the preset colours on render threads while the colour pane renames entries.
TEST_F(PaletteTest, ATableHandedOutStaysWholeWhileColoursAreRenamed) {
    writePalette("a.palette", "0=ff0000|red\n");
    PaletteManager manager;
    manager.reloadPalette();
    // Both flags are shared with the reader thread, so they are atomic, and they must outlive it
    // because the lambda refers to them.
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!done) {
            // Both lookups use this one table. Fetching it twice could fall on either side of a
            // rename and count a false break.
            const auto table = Media::presetColors();
            // Every table holds red or has just moved it to "name"; never both, never neither.
            if (hasColor(*table, u"red") == hasColor(*table, u"name"))
                ++broken;
        }
    });
    Palette& target = palette(manager, u"a");
    // Even steps rename red to "name" and odd steps rename it back, so each round publishes a
    // different table.
    for (int i = 0; i < 50; ++i)
        manager.updatePalette(target, 0, std::u16string(i % 2 ? u"red" : u"name"));
    // The reader loops until this is set, so it has to come before the join, and the join before
    // broken is read for the result.
    done = true;
    reader.join();
    EXPECT_EQ(broken, 0);
}

TEST_F(PaletteTest, RegistrationFailuresShowAnErrorBox) {
    writePalette("a.palette", "0=ff0000|red\n");
    PaletteManager manager;
    manager.reloadPalette();
    // The palette is already loaded from the folder, so registering the same file again collides
    // on its name.
    manager.registerPalette(u"%Default%/a.palette");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"Failed to register palette. [a]\n\nDuplicate params with the same key exist.");
    manager.registerPalette(u"%Default%/none.palette"); // unreadable: no message
    EXPECT_EQ(errors.size(), 1u);
    // The entries are a full set of 64, so the missing folder is the only reason for the save to
    // fail.
    manager.savePalette(Palette(u"no/such/folder", std::vector<PaletteEntry>(64)));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], u"パレットの保存に失敗しました");
}

} // namespace
