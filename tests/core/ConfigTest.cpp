/*
 * Checks how groups of parameters are bound to a section of an ini document, and how numbers are
 * read and written as text. A binding loads its group's values when it is made and stores them
 * back when it goes, so the tests put owners in inner scopes and look at the document afterwards.
 * Living bindings can also be stored or reloaded together, by document and section. Number texts
 * must come out the same whatever locale the process runs under.
 */
#include "core/Config.h"

#include "core/IniFile.h"
#include "core/Number.h"
#include "support/TempFolder.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace System;
using TestSupport::TempFolder;

namespace {

// An owner as the services declare one: group, members, parameters, then the binding.
struct Owner {
    explicit Owner(IniFile& document, const char* section = "Logger")
        : group(section), binding(group, document) {}

    Config group;
    int32_t count = 0;
    Config::Int countParameter{group, "Count", &count, 200};
    float scale = 0;
    Config::Float scaleParameter{group, "Scale", &scale, 1.5f};
    std::u16string name;
    Config::String nameParameter{group, "Name", &name, u"既定"};
    // Declared last on purpose: by the time it loads, the parameters above have joined the group,
    // and it goes first, while the values it stores are still alive.
    Config::Binding binding;
};

// A second group in a section shared with Owner's "Edit" group.
struct OtherOwner {
    explicit OtherOwner(IniFile& document) : binding(group, document) {}

    Config group{"Edit"};
    int32_t width = 0;
    Config::Int widthParameter{group, "Width", &width, 1920};
    Config::Binding binding;
};

// A key that is not there reads as empty text, so the tests can also use this to show that nothing
// was stored.
std::string stored(IniFile& document, const char* section, const char* key) {
    return document.findSection(section).findValue(key).text;
}

} // namespace

TEST(Config, WithoutStoredValuesEveryParameterHoldsItsDefaultAndIsWrittenBack) {
    TempFolder folder;
    {
        IniFile settings;
        settings.loadFile(folder.wide("zelto2.ini"));
        // The file is written when the document goes. The owner is declared after it and so goes
        // first, which puts the defaults into the document in time to be saved.
        settings.saveOnDestroy = true;
        Owner owner(settings);
        EXPECT_EQ(owner.count, 200);
        EXPECT_EQ(owner.scale, 1.5f);
        EXPECT_EQ(owner.name, u"既定");
        EXPECT_TRUE(settings.sections().empty()); // loading creates nothing
    }
    IniFile written;
    written.loadFile(folder.wide("zelto2.ini"));
    EXPECT_EQ(stored(written, "Logger", "Count"), "200");
    EXPECT_EQ(stored(written, "Logger", "Scale"), "1.500000");
    EXPECT_EQ(stored(written, "Logger", "Name"), "既定");
}

TEST(Config, EachKeyFallsBackOnItsOwn) {
    struct Case {
        const char* name;
        const char* text;
        int32_t count;
        float scale;
        std::u16string label;
    } cases[] = {
        {"all stored", "[Logger]\nCount=7\nScale=0.25\nName=名前\n", 7, 0.25f, u"名前"},
        {"one key missing", "[Logger]\nCount=7\nName=n\n", 7, 1.5f, u"n"},
        {"letters for numbers", "[Logger]\nCount=abc\nScale=x1\nName=\n", 200, 1.5f, u""},
        {"leading blanks and trailing text", "[Logger]\nCount= 12px\nScale=-2.5e1kg\n", 12, -25.0f, u"既定"},
        {"out of range", "[Logger]\nCount=2147483648\nScale=1e39\n", 200, 1.5f, u"既定"},
        {"bytes that are not UTF-8", "[Logger]\nCount=+3\nName=a\xFF\n", 3, 1.5f, u"a\uFFFD"},
        {"other section only", "[Other]\nCount=7\n", 200, 1.5f, u"既定"},
    };
    // A key that is absent or unreadable takes the default, but an empty Name is a value and stays
    // empty. Numbers are read as far as they go, so "-2.5e1kg" gives -25; 2147483648 is one above
    // the int32_t range and falls back to 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile settings;
        settings.loadMemory(c.text);
        Owner owner(settings);
        EXPECT_EQ(owner.count, c.count);
        EXPECT_EQ(owner.scale, c.scale);
        EXPECT_EQ(owner.name, c.label);
    }
}

TEST(Config, SavingStoresCurrentValuesAndLeavesOtherKeysAlone) {
    IniFile settings;
    settings.loadMemory("[Logger]\nCount=abc\nExtra=keep\n");
    {
        Owner owner(settings);
        EXPECT_EQ(owner.count, 200);
        // -0.125 is exact both in binary and in six decimals, so the owner made again below can be
        // compared for equality.
        owner.scale = -0.125f;
        owner.name = u"変更";
    }
    EXPECT_EQ(stored(settings, "Logger", "Count"), "200"); // the bad text is replaced by the default
    EXPECT_EQ(stored(settings, "Logger", "Scale"), "-0.125000");
    EXPECT_EQ(stored(settings, "Logger", "Name"), "変更");
    EXPECT_EQ(stored(settings, "Logger", "Extra"), "keep");
    EXPECT_EQ(settings.findSection("Logger").findValue("Count").line, 2u);

    // An owner made again picks up what the last one stored.
    Owner again(settings);
    EXPECT_EQ(again.scale, -0.125f);
    EXPECT_EQ(again.name, u"変更");
}

TEST(Config, GroupsSharingASectionKeepTheirOwnKeys) {
    IniFile settings;
    settings.loadMemory("[Edit]\nCount=5\nWidth=640\n");
    {
        Owner first(settings, "Edit");
        OtherOwner second(settings);
        EXPECT_EQ(first.count, 5);
        EXPECT_EQ(second.width, 640);
        first.count = 6;
        second.width = 800;
    }
    EXPECT_EQ(stored(settings, "Edit", "Count"), "6");
    EXPECT_EQ(stored(settings, "Edit", "Width"), "800");
    // Count and Width were there already; the first owner's Scale and Name were added when it
    // stored.
    EXPECT_EQ(settings.findSection("Edit").section->size(), 4u);
}

TEST(Config, GroupWithoutSectionNeitherLoadsNorSaves) {
    IniFile settings;
    settings.loadMemory("[Logger]\nCount=5\n");
    {
        Owner owner(settings, nullptr);
        // Without a section not even the default of 200 is applied, so the member keeps its own
        // initial 0.
        EXPECT_EQ(owner.count, 0);
        owner.count = 9;
    }
    EXPECT_EQ(settings.sections().size(), 1u);
    EXPECT_EQ(stored(settings, "Logger", "Count"), "5");
}

TEST(Config, NumberTexts) {
    struct IntCase {
        const char* text;
        std::optional<int32_t> value;
    } ints[] = {{"0", 0},
                {"-0", 0},
                {"\t\n 42", 42},
                {"+7", 7},
                {"12px", 12},
                {"-", {}},
                {"+-1", {}},
                {"- 1", {}},
                {"", {}},
                {"x1", {}},
                {"-2147483648", INT32_MIN},
                {"-2147483649", {}},
                {"99999999999999999999", {}},
                {"0x10", 0}};
    // Leading white space and one sign are accepted, then digits up to the first other character,
    // so "0x10" reads as 0. A value out of range gives no result instead of being held to the
    // limit.
    for (const IntCase& c : ints) {
        EXPECT_EQ(Number::parseInt(c.text), c.value) << c.text;
    }
    struct DoubleCase {
        const char* text;
        std::optional<double> value;
    } doubles[] = {{"0.5", 0.5},   {" +1.25e2x", 125.0}, {"-.5", -0.5},     {"1,5", 1.0},
                   {"0x1p3", 8.0}, {"0xz", 0.0},         {"inf", INFINITY}, {"", {}},
                   {".", {}},      {"e5", {}},           {"1e400", {}},     {"--1", {}}};
    // Hexadecimal floats are read, 0x1p3 being 1 * 2^3 = 8, while "0xz" stops after the 0. A comma
    // ends the number, so "1,5" is 1. Overflow as in 1e400 gives no result, though the word "inf"
    // is a value.
    for (const DoubleCase& c : doubles) {
        EXPECT_EQ(Number::parseDouble(c.text), c.value) << c.text;
    }
    // NaN is unequal even to itself, so it cannot be compared like the values above.
    EXPECT_TRUE(std::isnan(*Number::parseFloat("nan")));
    EXPECT_EQ(Number::parseFloat("1e39"), std::nullopt);
    // The largest float is about 3.4028e38, so this one still fits while 1e39 does not.
    EXPECT_EQ(Number::parseFloat("3.4e38"), 3.4e38f);

    EXPECT_EQ(Number::formatFixed(1.5f), "1.500000");
    EXPECT_EQ(Number::formatFixed(0.1f), "0.100000");
    EXPECT_EQ(Number::formatFixed(-0.125), "-0.125000");
    EXPECT_EQ(Number::formatFixed(1e20), "100000000000000000000.000000");
}

// The program runs under the user's locale; a decimal comma must not reach the files.
TEST(Config, NumbersIgnoreTheProcessLocale) {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : candidates) {
        // setlocale returns null for a locale that is not installed; the first one that exists is
        // used.
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", 1.5);
    // Everything is collected while the locale is in force and checked after it is put back to
    // "C", so the rest of the program is not left with a decimal comma.
    const std::string localePrinted = printed;

    IniFile settings;
    settings.loadMemory("[Logger]\nScale=2.25\n[s]\nf=0.5\nd=1.75\n");
    float scale = 0;
    {
        // The scope ends before the locale is put back, so storing 1.5 is tried under it as well
        // as loading 2.25.
        Owner owner(settings);
        scale = owner.scale;
        owner.scale = 1.5f;
    }
    const float f = settings.findSection("s").getValue("f").toFloat();
    const double d = settings.findSection("s").getValue("d").toDouble();
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(localePrinted, "1,500000") << chosen; // the locale is really in force
    EXPECT_EQ(scale, 2.25f);
    EXPECT_EQ(stored(settings, "Logger", "Scale"), "1.500000");
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(d, 1.75);
}

namespace {

TEST(Config, LivingBindingsStoreAndReloadTheirOwnDocumentAndSectionOnly) {
    IniFile document;
    IniFile other;
    Owner logger(document);
    Owner edit(document, "Edit");
    OtherOwner width(document);
    Owner elsewhere(other);
    logger.count = 1;
    edit.count = 2;
    elsewhere.count = 3;
    Config::Binding::storeAll(document);
    EXPECT_EQ(document.findSection("Logger").findValue("Count").text, "1");
    EXPECT_EQ(document.findSection("Edit").findValue("Count").text, "2");
    // This document was not named in storeAll, so its own owner's 3 has not reached it.
    EXPECT_EQ(other.findSection("Logger").findValue("Count").text, "");

    document.getValue("Logger", "Count").text = "10";
    document.getValue("Edit", "Count").text = "20";
    document.getValue("Edit", "Width").text = "640";
    other.getValue("Logger", "Count").text = "30";
    // Both groups bound to Edit in this document take the new texts. The Logger group keeps 1
    // although its text already says 10, until its own section is reloaded.
    Config::Binding::reloadSection(document, "Edit");
    EXPECT_EQ(logger.count, 1);
    EXPECT_EQ(edit.count, 20);
    EXPECT_EQ(width.width, 640);
    EXPECT_EQ(elsewhere.count, 3);
    Config::Binding::reloadSection(document, "Logger");
    EXPECT_EQ(logger.count, 10);
    EXPECT_EQ(elsewhere.count, 3);
}

TEST(Config, AGoneBindingIsNeitherStoredNorReloaded) {
    IniFile document;
    {
        Owner gone(document);
        gone.count = 5;
    }
    // The owner stored its 5 as it went. The 9 written over it would be replaced if the gone
    // binding were still listed.
    document.getValue("Logger", "Count").text = "9";
    Config::Binding::storeAll(document);
    Config::Binding::reloadSection(document, "Logger");
    EXPECT_EQ(document.findSection("Logger").findValue("Count").text, "9");
}

} // namespace
