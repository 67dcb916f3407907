// The option files the build puts beside the executable: every key the program reads is there,
// in the form its reader converts, and loading them writes no warning.

#include "DataFolders.h"
#include "core/IniFile.h"
#include "core/Number.h"
#include "core/Process.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "support/LogCapture.h"

#include <array>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using System::IniFile;
using TestSupport::LogCapture;

namespace {

// The position of a name here is also its index in documents_. Another file needs a larger array
// there and a higher bound in the two loops that run to 3.
const char* const optionFiles[] = {"system.conf", "style.conf", "effect.conf"};

// ZELTO_PROGRAM_FOLDER is a macro that must be defined when this is compiled, as the folder
// holding the built option files.
std::string programFile(const std::string& name) {
    return std::string(ZELTO_PROGRAM_FOLDER) + "/" + name;
}

// Binary mode keeps line ends and a leading mark as they are in the file. A file that cannot be
// opened gives an empty string, not an error, so a caller has to check for that.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How the readers convert a value.
enum class Form {
    Int,       // a whole number, read strictly
    IntList,   // numbers joined by ","; none negative
    Text,      // UTF-8 text, not empty
    Font,      // a size, optionally "," and a family
    Color,     // one colour RRGGBB or RRGGBBAA
    ColorPair, // two colours joined by "," (colour number 0 and 1)
    Gradient,  // two colours joined by ",": first to last
};

// One expected key. The file must be one of optionFiles, as document() throws for another name.
// The section and key are looked up as written here.
struct Key {
    const char* file;
    const char* section;
    const char* key;
    Form form;
};

// Every key of the fixed sections. Read today: Config's priorities and picture formats, the
// Layout setting values and DefaultFamily; the rest belongs to the panes, brushes and render
// workers still to come, which fail at start or first use when a key is missing.
constexpr Key fixedKeys[] = {
    {"system.conf", "Config", "MainThreadPriority", Form::Int},
    {"system.conf", "Config", "WorkerThreadPriority", Form::Int},
    {"system.conf", "Config", "PixelFormat", Form::Int},
    {"system.conf", "Config", "MaskFormat", Form::Int},
    {"system.conf", "Config", "ShadowBufferSize", Form::Int},
    {"system.conf", "Config", "TemporaryImageCacheSize", Form::Int},
    {"system.conf", "Config", "PreviewZoom", Form::IntList},

    {"style.conf", "Layout", "FooterHeight", Form::Int},
    {"style.conf", "Layout", "WindowSeparatorSize", Form::Int},
    {"style.conf", "Layout", "ScrollBarSize", Form::Int},
    {"style.conf", "Layout", "TitleHeaderHeight", Form::Int},
    {"style.conf", "Layout", "SettingItemHeight", Form::Int},
    {"style.conf", "Layout", "ExplorerHeaderHeight", Form::Int},
    {"style.conf", "Layout", "ListItemHeight", Form::Int},
    {"style.conf", "Layout", "ExplorerWindowNum", Form::Int},
    {"style.conf", "Layout", "TimeGaugeHeight", Form::Int},
    {"style.conf", "Layout", "LayerHeaderWidth", Form::Int},
    {"style.conf", "Layout", "LayerHeight", Form::Int},
    {"style.conf", "Layout", "PlayerControlHeight", Form::Int},
    {"style.conf", "Layout", "LevelMeterWidth", Form::Int},
    {"style.conf", "Layout", "SettingHeaderHeight", Form::Int},
    {"style.conf", "Layout", "SettingItemHeaderWidth", Form::Int},
    {"style.conf", "Layout", "SettingItemMarginWidth", Form::Int},

    {"style.conf", "Font", "DefaultFamily", Form::Text},
    {"style.conf", "Font", "Control", Form::Font},
    {"style.conf", "Font", "EditControl", Form::Font},
    {"style.conf", "Font", "LayerObject", Form::Font},
    {"style.conf", "Font", "PreviewTime", Form::Font},
    {"style.conf", "Font", "TimeGauge", Form::Font},
    {"style.conf", "Font", "LevelMeter", Form::Font},
    {"style.conf", "Font", "Footer", Form::Font},
    {"style.conf", "Font", "TextEdit", Form::Font},
    {"style.conf", "Font", "Log", Form::Font},

    {"style.conf", "Format", "FooterLeft", Form::Text},
    {"style.conf", "Format", "FooterRight", Form::Text},

    {"style.conf", "Color", "Background", Form::Color},
    {"style.conf", "Color", "WindowBorder", Form::Color},
    {"style.conf", "Color", "WindowSeparator", Form::Color},
    {"style.conf", "Color", "Grouping", Form::Color},
    {"style.conf", "Color", "GroupingHover", Form::Color},
    {"style.conf", "Color", "GroupingSelect", Form::Color},
    {"style.conf", "Color", "Border", Form::Color},
    {"style.conf", "Color", "BorderFocus", Form::Color},
    {"style.conf", "Color", "BorderSelect", Form::Color},
    {"style.conf", "Color", "Footer", Form::Color},
    {"style.conf", "Color", "FooterProgress", Form::ColorPair},
    {"style.conf", "Color", "TitleHeader", Form::Color},
    {"style.conf", "Color", "Text", Form::Color},
    {"style.conf", "Color", "TextDisable", Form::Color},
    {"style.conf", "Color", "TextSelect", Form::Color},
    {"style.conf", "Color", "ButtonBody", Form::Color},
    {"style.conf", "Color", "ButtonBodyHover", Form::Color},
    {"style.conf", "Color", "ButtonBodyPress", Form::Color},
    {"style.conf", "Color", "ButtonBodyDisable", Form::Color},
    {"style.conf", "Color", "ButtonBodySelect", Form::Color},
    {"style.conf", "Color", "SliderCursor", Form::Color},
    {"style.conf", "Color", "TrackBarRange", Form::Color},
    {"style.conf", "Color", "ZoomGauge", Form::Color},
    {"style.conf", "Color", "ZoomGaugeHover", Form::Color},
    {"style.conf", "Color", "ZoomGaugeOff", Form::Color},
    {"style.conf", "Color", "ZoomGaugeOffHover", Form::Color},
    {"style.conf", "Color", "Layer", Form::Color},
    {"style.conf", "Color", "LayerHeader", Form::Color},
    {"style.conf", "Color", "LayerHover", Form::Color},
    {"style.conf", "Color", "LayerDisable", Form::Color},
    {"style.conf", "Color", "LayerRange", Form::Color},
    {"style.conf", "Color", "LayerRangeFrame", Form::Color},
    {"style.conf", "Color", "ObjectVideo", Form::Gradient},
    {"style.conf", "Color", "ObjectVideoSelect", Form::Color},
    {"style.conf", "Color", "ObjectVideoFilter", Form::Gradient},
    {"style.conf", "Color", "ObjectVideoFilterSelect", Form::Color},
    {"style.conf", "Color", "ObjectAudio", Form::Gradient},
    {"style.conf", "Color", "ObjectAudioSelect", Form::Color},
    {"style.conf", "Color", "ObjectAudioFilter", Form::Gradient},
    {"style.conf", "Color", "ObjectAudioFilterSelect", Form::Color},
    {"style.conf", "Color", "ObjectControl", Form::Gradient},
    {"style.conf", "Color", "ObjectControlSelect", Form::Color},
    {"style.conf", "Color", "ClippingObject", Form::Color},
    {"style.conf", "Color", "ClippingObjectMask", Form::Color},
    {"style.conf", "Color", "ObjectHover", Form::Color},
    {"style.conf", "Color", "ObjectSection", Form::Color},
    {"style.conf", "Color", "ObjectWaveform", Form::ColorPair},
    {"style.conf", "Color", "FrameRangeSelect", Form::Color},
    {"style.conf", "Color", "FrameRangeOutside", Form::Color},
    {"style.conf", "Color", "FrameCursor", Form::Color},
    {"style.conf", "Color", "FrameCursorWide", Form::Color},
    {"style.conf", "Color", "PlayerCursor", Form::Color},
    {"style.conf", "Color", "GuideLine", Form::Color},
    {"style.conf", "Color", "GridLine", Form::Color},
    {"style.conf", "Color", "Anchor", Form::Color},
    {"style.conf", "Color", "AnchorLine", Form::Color},
    {"style.conf", "Color", "AnchorIn", Form::Color},
    {"style.conf", "Color", "AnchorOut", Form::Color},
    {"style.conf", "Color", "AnchorSelect", Form::Color},
    {"style.conf", "Color", "AnchorHover", Form::Color},
    {"style.conf", "Color", "AnchorEdge", Form::Color},
    {"style.conf", "Color", "CenterGroup", Form::Color},
    {"style.conf", "Color", "HandleX", Form::Color},
    {"style.conf", "Color", "HandleY", Form::Color},
    {"style.conf", "Color", "HandleZ", Form::Color},
    {"style.conf", "Color", "HandleXHover", Form::Color},
    {"style.conf", "Color", "HandleYHover", Form::Color},
    {"style.conf", "Color", "HandleZHover", Form::Color},
    {"style.conf", "Color", "OutsideDisplay", Form::Color},
    {"style.conf", "Color", "LevelMeterRed", Form::ColorPair},
    {"style.conf", "Color", "LevelMeterYellow", Form::ColorPair},
    {"style.conf", "Color", "LevelMeterGreen", Form::ColorPair},
};

// Sections whose keys are entries rather than names; everything else must be in fixedKeys.
const std::set<std::string> entrySections = {
    "FrameRate",
    "KeyCode",
    "YUV2RGB",
    "RGB2YUV",
    "OldScript",
    "OldScript.trackmode",
    "OldScript.アニメーション効果",
    "OldScript.カスタムオブジェクト",
    "OldScript.カメラ効果",
};

// Converts and prints the number again, so that text which merely converts is not enough: 007
// would come back as 7 and fail. A leading minus passes, so a form that forbids negative numbers
// has to check that itself.
void expectWholeNumber(const IniFile::VALUE& value) {
    const int32_t number = value.toInt();
    EXPECT_EQ(std::to_string(number), value.text) << "only digits";
}

// The number of colours only: that each one converts is checked beside the colour conversion, in the
// media tests.
void expectColors(const IniFile::VALUE& value, size_t count) {
    EXPECT_EQ(value.split(",").size(), count);
}

// The text goes to UTF-16 and back. Bytes that are not valid UTF-8 cannot survive that, so a
// difference shows a damaged file.
void expectText(const IniFile::VALUE& value) {
    EXPECT_FALSE(value.toString().empty());
    EXPECT_EQ(System::toUtf8String(value.toString()), value.text) << "valid UTF-8";
}

// Checks one value against the form its reader expects. Mismatches are recorded as test failures,
// while an exception from a conversion is left to the caller. It returns void because the ASSERT
// macros can only be used in such functions.
void checkForm(const IniFile::VALUE& value, Form form) {
    switch (form) {
    case Form::Int:
        expectWholeNumber(value);
        return;
    case Form::IntList:
        // An empty piece, as in 1,,2, fails too, since a printed number is never empty.
        for (const IniFile::VALUE& piece : value.split(",")) {
            expectWholeNumber(piece);
            EXPECT_GE(piece.toInt(), 0);
        }
        return;
    case Form::Text:
        expectText(value);
        return;
    case Form::Font: {
        const std::vector<IniFile::VALUE> pieces = value.split(",");
        // A lone size gives one piece, and 12,Bold gives two, the second checked as plain text.
        // With more pieces the assertion leaves only this function, so the caller goes on to its
        // next key.
        ASSERT_LE(pieces.size(), 2u);
        EXPECT_GT(pieces[0].toFloat(), 0.0f);
        if (pieces.size() == 2) {
            expectText(pieces[1]);
        }
        return;
    }
    case Form::Color:
        expectColors(value, 1);
        return;
    case Form::ColorPair:
    // Both forms hold two colours and are checked alike; they are kept apart in the table to tell
    // what the two colours mean to the reader.
    case Form::Gradient:
        expectColors(value, 2);
        return;
    }
}

class ShippedOptionFilesTest : public testing::Test {
protected:
    // Loaded once for the suite, as the tests only read the documents. GoogleTest calls this
    // before the first test of the suite, outside any LogCapture, so warnings from these loads are
    // not examined here.
    static void SetUpTestSuite() {
        for (int i = 0; i < 3; ++i) {
            documents_[i] = std::make_unique<IniFile>();
            documents_[i]->loadFile(System::toWideString(programFile(optionFiles[i])));
        }
    }
    // Frees the documents when the suite ends instead of leaving them to the destruction of static
    // objects at exit.
    static void TearDownTestSuite() {
        for (auto& document : documents_) {
            document.reset();
        }
    }

    // Finds the document through the index its name has in optionFiles. The reference holds until
    // TearDownTestSuite. A misspelt name in a test throws instead of giving an empty document, in
    // which lookups would fail for a misleading reason.
    static const IniFile& document(const std::string& file) {
        for (int i = 0; i < 3; ++i) {
            if (file == optionFiles[i]) {
                return *documents_[i];
            }
        }
        throw std::logic_error("no such option file");
    }

    // Static because GoogleTest builds a new fixture object for each test, while the documents are
    // to be shared between them.
    static inline std::array<std::unique_ptr<IniFile>, 3> documents_;
};

TEST_F(ShippedOptionFilesTest, EachFileIsBesideTheProgramAndLoadsWithoutWarnings) {
    for (const char* name : optionFiles) {
        SCOPED_TRACE(name);
        // Read apart from IniFile, since the mark and the encoding have to be checked on the
        // untouched bytes.
        const std::string bytes = readBytes(programFile(name));
        ASSERT_FALSE(bytes.empty()) << "installed in " << ZELTO_PROGRAM_FOLDER;
        // For a file shorter than three bytes substr gives what there is and does not throw, so
        // this holds for short files as well.
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a byte-order mark would break the first header";
        EXPECT_EQ(System::toUtf8String(System::toWideString(bytes)), bytes) << "valid UTF-8";

        // The capture has to start before the load. The file is loaded a second time for this,
        // because the suite's own copy was read before any capture existed.
        LogCapture log;
        IniFile document;
        document.loadFile(System::toWideString(programFile(name)));
        EXPECT_TRUE(log.of(System::Log::Type::Warn).empty()) << "illegal lines or duplicate keys";
        EXPECT_FALSE(document.sections().empty());
    }
}

TEST_F(ShippedOptionFilesTest, EveryNamedKeyIsPresentAndConverts) {
    for (const Key& key : fixedKeys) {
        SCOPED_TRACE(std::string(key.file) + " [" + key.section + "] " + key.key);
        const IniFile::SectionRef section = document(key.file).findSection(key.section);
        // Inside the loop, so that a missing key or a failed conversion is reported under its own
        // trace and the remaining keys are still checked. Outside it, the first exception would
        // end the test.
        try {
            checkForm(section.getValue(key.key), key.form);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST_F(ShippedOptionFilesTest, FixedSectionsHoldNoStrayKeys) {
    // Full names such as style.conf/Font/Footer. The file and section belong in the name because a
    // key may occur in more than one section: Footer is both a font and a colour.
    std::set<std::string> named;
    for (const Key& key : fixedKeys) {
        named.insert(std::string(key.file) + "/" + key.section + "/" + key.key);
    }
    for (const char* file : optionFiles) {
        for (const auto& [sectionName, section] : document(file).sections()) {
            // Entry sections have no fixed list of keys to compare with; the tests further down
            // check their contents. A section that is in neither table is not skipped, so its keys
            // are reported one by one.
            if (entrySections.count(sectionName) != 0) {
                continue;
            }
            for (const auto& entry : section) {
                const std::string name = std::string(file) + "/" + sectionName + "/" + entry.first;
                // The reverse of the test above, which finds keys that are missing. A misspelt key
                // in a file fails both: the right name is absent there, and the wrong one is
                // unknown here.
                EXPECT_EQ(named.count(name), 1u) << name << " is read by nobody (a misspelt key?)";
            }
        }
    }
}

TEST_F(ShippedOptionFilesTest, FrameRateEntriesNameTheirRatio) {
    const IniFile::SectionRef section = document("system.conf").findSection("FrameRate");
    // The loop below would pass over an empty section without checking anything.
    ASSERT_FALSE(section.section->empty());
    EXPECT_EQ(section.findValue("29.97").text, "30000/1001");
    for (const auto& [key, value] : *section.section) {
        SCOPED_TRACE(key);
        const std::optional<double> fps = System::Number::parseDouble(key);
        ASSERT_TRUE(fps);
        // A numerator and a denominator, as in 30000/1001. The assertion on the size comes before
        // parts[1] is read.
        const std::vector<IniFile::VALUE> parts = value.split("/");
        ASSERT_EQ(parts.size(), 2u);
        expectWholeNumber(parts[0]);
        expectWholeNumber(parts[1]);
        // The cast makes this a floating-point division; in whole numbers 30000 / 1001 would be
        // 29. The ratio is 29.97003, so the key 29.97 is off by about 0.00003, well inside the
        // tolerance of 0.001.
        const double ratio = double(parts[0].toInt()) / parts[1].toInt();
        EXPECT_NEAR(*fps, ratio, 0.001) << "the key is the rounded frame rate of its value";
    }
}

TEST_F(ShippedOptionFilesTest, KeyCodesNameThePunctuationKeysOfTheDefaultShortcuts) {
    const IniFile::SectionRef section = document("system.conf").findSection("KeyCode");
    for (const auto& [key, value] : *section.section) {
        SCOPED_TRACE(key);
        const std::optional<int32_t> code = System::Number::parseInt(key);
        ASSERT_TRUE(code);
        // Keys must be in plain decimal form. A key 0219 would convert to 219, but a lookup by
        // std::to_string, as below, would not find it.
        EXPECT_EQ(std::to_string(*code), key);
        EXPECT_GT(*code, 0);
        // Together with the line above, codes run from 1 to 4095.
        EXPECT_LE(*code, 0x0FFF);
        expectText(value);
    }
    // Keys that have no built-in name and carry default shortcuts.
    for (const int code : {0xDB, 0xDD, 0xBE, 0xBC, 0xDE, 0xDC}) {
        EXPECT_FALSE(section.findValue(std::to_string(code)).empty()) << "no name for key " << code;
    }
}

// Keys "0", "1", ... without gaps, each a name, a height threshold and nine coefficients.
std::vector<std::array<double, 9>> readYuvTable(const IniFile& document, const char* sectionName,
                                                std::vector<std::u16string>& names) {
    const IniFile::SectionRef section = document.findSection(sectionName);
    std::vector<std::array<double, 9>> matrices;
    // Counts up to the number of entries and looks up each index by name, so a gap shows itself:
    // with the keys 0 and 2 the size is 2, and the lookup of 1 fails. The order is that of the
    // numbers, not of the section's text keys, where 10 would sort before 2.
    for (size_t i = 0; i < section.section->size(); ++i) {
        const IniFile::VALUE& value = section.getValue(std::to_string(i));
        const std::vector<IniFile::VALUE> fields = value.split(",");
        // One name, one threshold and nine coefficients make 11. ADD_FAILURE with a return stands
        // in for an ASSERT, which cannot be used in a function that returns a value.
        if (fields.size() != 11) {
            ADD_FAILURE() << sectionName << " " << i << " has " << fields.size() << " fields";
            return {};
        }
        // Collected in the same order as the matrices, so one index serves both. The threshold
        // after it is converted only as a check, and its value is dropped.
        names.push_back(fields[0].toString());
        (void)fields[1].toInt();
        std::array<double, 9> matrix{};
        for (size_t k = 0; k < 9; ++k) {
            // The offset of 2 steps over the name and the threshold. The nine coefficients are
            // stored row by row.
            matrix[k] = fields[k + 2].toDouble();
        }
        matrices.push_back(matrix);
    }
    return matrices;
}

TEST_F(ShippedOptionFilesTest, YuvTablesHoldMatchingEntriesThatInvertEachOther) {
    std::vector<std::u16string> decodeNames, encodeNames;
    std::vector<std::array<double, 9>> decode, encode;
    // A throw from a lookup or a conversion in the table stops the test here, before a partly read
    // table is used.
    ASSERT_NO_THROW(decode = readYuvTable(document("system.conf"), "YUV2RGB", decodeNames));
    ASSERT_NO_THROW(encode = readYuvTable(document("system.conf"), "RGB2YUV", encodeNames));
    ASSERT_FALSE(decode.empty()) << "the program needs at least one entry";
    // The order counts as well as the names: entry 0 of one table is multiplied with entry 0 of
    // the other below, so both must describe the same standard at the same index.
    ASSERT_EQ(decodeNames, encodeNames);
    for (size_t entry = 0; entry < decode.size(); ++entry) {
        SCOPED_TRACE(System::toUtf8String(decodeNames[entry]));
        // YUV2RGB × RGB2YUV is the identity when both rows were typed right.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) {
                    // Row of the first matrix times column of the second, both stored row by row.
                    // For row 1 and column 2 this adds decode 3 × encode 2, decode 4 × encode 5
                    // and decode 5 × encode 8.
                    sum += decode[entry][row * 3 + k] * encode[entry][k * 3 + column];
                }
                // The diagonal must be 1 and the rest 0. The tolerance leaves room for
                // coefficients written with a limited number of decimals.
                EXPECT_NEAR(sum, row == column ? 1.0 : 0.0, 1e-5) << row << "," << column;
            }
        }
    }
}

TEST_F(ShippedOptionFilesTest, EffectFileHoldsTheOlderNameTables) {
    const IniFile& effect = document("effect.conf");
    for (const char* name : {"OldScript", "OldScript.trackmode", "OldScript.アニメーション効果",
                             "OldScript.カスタムオブジェクト", "OldScript.カメラ効果"}) {
        // A count of 1 means present. The section may still be empty, as only its existence is
        // asked for here.
        EXPECT_EQ(effect.sections().count(name), 1u) << name;
    }
    for (const auto& [sectionName, section] : effect.sections()) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. Together with the list above it allows further OldScript sections but no
        // foreign ones.
        EXPECT_EQ(sectionName.rfind("OldScript", 0), 0u) << sectionName;
        for (const auto& [key, value] : section) {
            expectText(value);
        }
    }
    // Only the reading is tested: a value that is not a number may give the fallback -1, but must
    // not throw.
    const IniFile::VALUE& single = effect.findSection("OldScript.trackmode").findValue("SingleSection");
    EXPECT_NO_THROW((void)single.toIntOr(-1));
}

TEST_F(ShippedOptionFilesTest, TheSettingsServiceStartsOnThemWithoutWarnings) {
    TestSupport::DataFolders folders;
    // Copies the built files into the test's installed folder and writes no data copies, so the
    // service sees the shipped values with nothing laid over them.
    for (const char* name : optionFiles) {
        folders.writeInstalled(name, readBytes(programFile(name)));
    }
    // Starts before the service and is read after the inner scope, so that warnings from its
    // release count as well as those from its start.
    LogCapture log;
    {
        Setting::SettingService service;
        const IniFile::SectionRef layout = service.layout.find();
        // Compared with the file's own number, so a change of style needs no change here. A size
        // outside the permitted range would be moved to a bound by the service and then differ
        // from the file.
        EXPECT_EQ(Setting::FooterHeight, layout.getValue("FooterHeight").toInt());
        EXPECT_EQ(Setting::WindowSeparatorSize, layout.getValue("WindowSeparatorSize").toInt());
        EXPECT_EQ(Setting::ScrollBarSize, layout.getValue("ScrollBarSize").toInt());
        EXPECT_EQ(Setting::TitleHeaderHeight, layout.getValue("TitleHeaderHeight").toInt());
        EXPECT_EQ(Setting::SettingItemHeight, layout.getValue("SettingItemHeight").toInt());
        EXPECT_EQ(Setting::ExplorerHeaderHeight, layout.getValue("ExplorerHeaderHeight").toInt());
        EXPECT_EQ(Setting::ListItemHeight, layout.getValue("ListItemHeight").toInt());
        EXPECT_EQ(Setting::DefaultFamily, service.font.find().getValue("DefaultFamily").toString());
        // Read by no Setting value above, so it is checked directly; zero or a negative size would
        // be of no use as a buffer size.
        EXPECT_GT(service.system.config.find().getValue("ShadowBufferSize").toInt(), 0);

        // Both names are keys of Config in system.conf. The calls stay inside the scope, while the
        // service that loaded that file is alive, and any warning they give is caught below.
        System::Process::SetThreadPriority("MainThreadPriority");
        System::Process::SetThreadPriority("WorkerThreadPriority");
    }
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
    EXPECT_TRUE(log.of(System::Log::Type::Error).empty());
}

} // namespace
