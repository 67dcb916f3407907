/*
 * Checks the Log writer functions and the line formatter without a LogService. A LogCapture stands
 * in as the sink and records type, place and message of each call, so the tests see what a writer
 * delivers before any line is laid out. formatLine is tested on its own, with a caller's buffer.
 */
#include "core/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

using namespace System;

TEST(LogWriters, EachTypeReachesTheSinkWithPlaceAndMessage) {
    TestSupport::LogCapture log;
    // Both narrow and UTF-16 formats are accepted. In a UTF-16 format %s takes a UTF-16 string,
    // and the result reaches the sink as 8-bit text.
    Log::verbose("A::v", "%d", 1);
    Log::info("A::i", u"%s", u"情報");
    Log::warn("A::w", "w%s", "x");
    Log::error("A::e", u"e%d", 2);
    Log::script(u"sample.anm2", "%d", 5);
    Log::script(u"テスト.obj2", u"%s", u"s");
    Log::plugin(u"プラグイン", u"%s", u"text");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 7u);
    const Log::Type* types[] = {&Log::Type::Verbose, &Log::Type::Info,   &Log::Type::Warn,  &Log::Type::Error,
                                &Log::Type::Script,  &Log::Type::Script, &Log::Type::Plugin};
    const char* places[] = {"A::v", "A::i", "A::w", "A::e", "sample.anm2", "テスト.obj2", "プラグイン"};
    const char* messages[] = {"1", "情報", "wx", "e2", "5", "s", "text"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Compares addresses: a type is identified by its one static object, not by its name or
        // level.
        EXPECT_EQ(lines[i].type, types[i]);
        EXPECT_EQ(lines[i].place, places[i]);
        EXPECT_EQ(lines[i].message, messages[i]);
    }
}

TEST(LogWriters, TypeTable) {
    // The levels are what an output's threshold is compared with. INFO, SCRIPT and PLUGIN share
    // level 2, so a threshold cannot separate them.
    struct Row {
        const Log::Type& type;
        const char* name;
        int level;
        uint32_t color;
    } rows[] = {{Log::Type::Verbose, "VERBOSE", 1, 0xCCCCCC}, {Log::Type::Info, "INFO", 2, 0xFFFFFF},
                {Log::Type::Script, "SCRIPT", 2, 0x7FFF7F},   {Log::Type::Plugin, "PLUGIN", 2, 0x7FFF7F},
                {Log::Type::Warn, "WARN", 3, 0xFFFF7F},       {Log::Type::Error, "ERROR", 4, 0xFF7F7F}};
    for (const Row& row : rows) {
        EXPECT_STREQ(row.type.name, row.name);
        EXPECT_EQ(row.type.level, row.level);
        EXPECT_EQ(row.type.color, row.color);
    }
}

TEST(LogWriters, LongMessagesAreCut) {
    TestSupport::LogCapture log;
    Log::info("A::b", "%s", std::string(1500, 'x').c_str());
    Log::info("A::b", u"%s", std::u16string(1500, u'y').c_str());
    // Half of a surrogate pair, which has no valid conversion.
    const std::u16string unpaired{u'a', char16_t(0xD800)};
    Log::warn("A::b", u"%s", unpaired.c_str());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // 1500 characters shrink to 1023 for both kinds of format.
    EXPECT_EQ(lines[0].message, std::string(1023, 'x'));
    EXPECT_EQ(lines[1].message, std::string(1023, 'y'));
    EXPECT_EQ(lines[2].message, "a?"); // what the 8-bit text cannot hold becomes the default character
}

TEST(LogWriters, WithoutSinkNothingHappens) {
    // Passes if both calls simply return. No sink is put back afterwards, so a test that wants
    // output installs its own.
    Log::setOutput(nullptr);
    Log::error("A::b", "dropped %d", 1);
    Log::plugin(u"p", u"dropped");
}

TEST(LogLine, Format) {
    char buffer[Log::LineSize];
    // The returned length includes the closing newline but not the terminator.
    const std::size_t length =
        Log::formatLine(buffer, Log::Type::Info, "Edit::EditService::loadProject", "loaded");
    const std::string line(buffer, length);
    EXPECT_TRUE(std::regex_match(
        line,
        std::regex(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[INFO\] \[Edit::EditService::loadProject\] loaded\n)")))
        << line;

    const std::string longMessage(2000, 'z');
    // The text stops early enough to leave room for the newline at index 1022 and the terminator
    // at 1023, so even a cut line stays separate from the next.
    EXPECT_EQ(Log::formatLine(buffer, Log::Type::Warn, "P", longMessage.c_str()), 1023u);
    EXPECT_EQ(std::string(buffer).size(), 1023u);
    EXPECT_EQ(buffer[1022], '\n') << "a cut line ends its line";
}
