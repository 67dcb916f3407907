// Texts and lists a plug-in's tables hand over end within a limit: one that runs on past it is cut
// there with a WARN naming the reading place, so a missing terminator reads neither through the address
// space nor into a text of any length. A file filter that lacks its closing zero reads on into what the
// plug-in's memory holds next, as far as the next double zero, and no further than the limit.

#include "plugin/PluginText.h"

#include "plugin/ExternalInputPlugin.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/FilterPlugin.h"
#include "plugin/ScriptModuleService.h"
#include "support/LogCapture.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// Plug-in memory: `length` letters, then zeros.
std::vector<char16_t> letters(size_t length) {
    std::vector<char16_t> text(length, u'a');
    text.resize(length + 2, 0);
    return text;
}

FILTER_ITEM_TRACK track{u"track", u"level", 1.0, 0.0, 10.0, 1.0};

TEST(PluginTexts, EveryTextAndListEndsWithinItsLimit) {
    const std::vector<char16_t> longText = letters(Plugin::kMaxPluginText + 900);
    const std::vector<char16_t> longFilter = letters(Plugin::kMaxPluginFilter + 900);
    // Lists without their end: every entry valid, none null.
    std::vector<void*> items(Plugin::kMaxPluginItems + 40, &track);
    std::vector<FILTER_ITEM_SELECT_ITEM> choices(Plugin::kMaxPluginChoices + 40, {u"choice", 1});
    FILTER_ITEM_SELECT select{u"select", u"mode", 1, choices.data()};
    void* selectItems[] = {&select, nullptr};
    FILTER_ITEM_FILE file{u"file", u"path", u"", longFilter.data()};
    void* fileItems[] = {&file, nullptr};
    std::vector<SCRIPT_MODULE_FUNCTION> functions(Plugin::kMaxPluginFunctions + 40,
                                                  {u"f", [](SCRIPT_MODULE_PARAM*) {}});
    const std::string textCut =
        ": plugin text cut at " + std::to_string(Plugin::kMaxPluginText) + " characters";
    const std::string filterCut =
        ": plugin text cut at " + std::to_string(Plugin::kMaxPluginFilter) + " characters";

    struct Case {
        const char* what;
        std::function<size_t()> read;
        size_t length;
        std::string warning;
    };
    const Case cases[] = {
        {"filter name",
         [&] {
             const FILTER_PLUGIN_TABLE table{1, longText.data(), nullptr, u"i", nullptr, nullptr, nullptr};
             return Plugin::FilterPlugin(&table, nullptr).name().size();
         },
         Plugin::kMaxPluginText, "Plugin::FilterPlugin::initializeFilterPlugin" + textCut},
        {"filter items",
         [&] {
             const FILTER_PLUGIN_TABLE table{1, u"n", nullptr, u"i", items.data(), nullptr, nullptr};
             return Plugin::FilterPlugin(&table, nullptr).items().size();
         },
         Plugin::kMaxPluginItems,
         "Plugin::FilterPlugin::initializeFilterPlugin: plugin list items cut at 256 entries"},
        {"select choices",
         [&] {
             const FILTER_PLUGIN_TABLE table{1, u"n", nullptr, u"i", selectItems, nullptr, nullptr};
             return Plugin::FilterPlugin(&table, nullptr).items()[0].choices.size();
         },
         Plugin::kMaxPluginChoices,
         "Plugin::FilterPlugin::initializeFilterPlugin: plugin list select cut at 1024 entries"},
        {"file item filter",
         [&] {
             const FILTER_PLUGIN_TABLE table{1, u"n", nullptr, u"i", fileItems, nullptr, nullptr};
             return Plugin::FilterPlugin(&table, nullptr).items()[0].fileFilter.size();
         },
         // With the zero that ends its last entry.
         Plugin::kMaxPluginFilter + 1, "Plugin::FilterPlugin::initializeFilterPlugin" + filterCut},
        {"reader filter",
         [&] {
             INPUT_PLUGIN_TABLE table{};
             table.flag = INPUT_PLUGIN_FLAG_VIDEO;
             table.name = u"reader";
             table.filefilter = longFilter.data();
             return Plugin::ExternalInputPlugin(&table, nullptr).fileFilter().size();
         },
         Plugin::kMaxPluginFilter + 1,
         "Plugin::ExternalInputPlugin::initializeExternalInputPlugin" + filterCut},
        {"writer information",
         [&] {
             OUTPUT_PLUGIN_TABLE table{};
             table.name = u"writer";
             table.information = longText.data();
             return Plugin::ExternalOutputPlugin(&table, nullptr).information.size();
         },
         Plugin::kMaxPluginText, "Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin" + textCut},
        {"script module functions",
         [&] {
             const SCRIPT_MODULE_TABLE table{u"module", functions.data()};
             return Plugin::ScriptModule(&table, u"/script/m.mod2", nullptr).functions().size();
         },
         Plugin::kMaxPluginFunctions,
         "Plugin::ScriptModule::initializeScriptModule: plugin list functions cut at 65536 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::LogCapture log;
        EXPECT_EQ(c.read(), c.length);
        EXPECT_EQ(log.of(System::Log::Type::Warn), std::vector<std::string>{c.warning});
    }
}

// Texts that end within their limits are taken whole and without a word; a filter without its closing
// zero takes the plug-in's next text as its next entry and stops at the double zero after it (a literal
// adds one zero to the zeros written in it).
TEST(PluginTexts, TextsWithinTheirLimitsAreTakenWhole) {
    // A plug-in's texts one after another, as its read-only data holds them.
    const char16_t* pool = u"Image (*.png)\0*.png\0";
    const std::vector<char16_t> longest = letters(Plugin::kMaxPluginText);
    FILTER_ITEM_FILE file{u"file", u"path", u"/media/a.png", pool};
    void* fileItems[] = {&file, nullptr};
    TestSupport::LogCapture log;
    const FILTER_PLUGIN_TABLE table{1, longest.data(), nullptr, u"i", fileItems, nullptr, nullptr};
    const Plugin::FilterPlugin plugin(&table, nullptr);
    EXPECT_EQ(plugin.name().size(), Plugin::kMaxPluginText);
    EXPECT_EQ(plugin.items()[0].fileFilter, std::u16string(u"Image (*.png)\0*.png\0", 20));

    const char16_t* unterminated = u"*.png\0next text\0";
    file.filefilter = unterminated;
    EXPECT_EQ(Plugin::FilterPlugin(&table, nullptr).items()[0].fileFilter,
              std::u16string(u"*.png\0next text\0", 16));
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
}

} // namespace
