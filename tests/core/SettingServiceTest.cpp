/*
 * Checks how a settings service gathers its values when it is built and writes them back when it
 * is released. Tests put option files into an installed folder and a data folder, build the
 * service, then read its members and the Setting values. The files must be written first, because
 * the service reads them while it is built. The Setting values are shared by the process and
 * outlast a service, so a test builds its own service before it reads them. System values come
 * from the desktop when an application object exists and are fixed defaults otherwise.
 */
#include "core/SettingService.h"

#include "DataFolders.h"
#include "core/SettingValue.h"
#include "support/LogCapture.h"
#include "support/UiAdapters.h"

#include <QGuiApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using Setting::SettingService;
using TestSupport::LogCapture;

namespace {

// ScrollBarSize is 18 here while the built-in default is 20, so a test can tell which of the two
// was used. Hairline and Nothing serve the scaling test, where both must end as 1.
const char* const installedStyle = "[Layout]\n"
                                   "FooterHeight=24\n"
                                   "WindowSeparatorSize=5\n"
                                   "ScrollBarSize=18\n"
                                   "TitleHeaderHeight=22\n"
                                   "SettingItemHeight=20\n"
                                   "ExplorerHeaderHeight=26\n"
                                   "ListItemHeight=21\n"
                                   "Hairline=1\n"
                                   "Nothing=0\n"
                                   "[Font]\n"
                                   "DefaultFamily=Installed Sans\n"
                                   "Control=12,Bold\n";

class SettingServiceTest : public testing::Test {
protected:
    TestSupport::DataFolders folders_;
};

TEST_F(SettingServiceTest, OptionFilesInTheDataFolderWinAndTheInstalledCopiesFillTheRest) {
    folders_.writeInstalled("style.conf", installedStyle);
    // The two copies are merged key by key. FooterHeight becomes 30 from this file, while
    // ScrollBarSize, which it lacks, stays 18 from the installed one.
    folders_.writeData("style.conf", "[Layout]\nFooterHeight=30\n[Color]\nText=FF0000\n");
    folders_.writeInstalled("system.conf", "[Config]\nMainThreadPriority=1\nWorkerThreadPriority=-1\n"
                                           "[FrameRate]\n29.97=30000/1001\n");
    folders_.writeData("system.conf", "[Config]\nMainThreadPriority=2\n");
    folders_.writeInstalled("effect.conf", "[OldScript]\nold=new\n");

    SettingService service;
    EXPECT_EQ(Setting::FooterHeight, 30);
    EXPECT_EQ(Setting::ScrollBarSize, 18);
    EXPECT_EQ(Setting::TitleHeaderHeight, 22);
    EXPECT_EQ(Setting::SettingItemHeight, 20);
    // No key of its own: the row height is SettingItemHeight plus 2, here 20 + 2.
    EXPECT_EQ(Setting::SettingItemRowHeight, 22);
    EXPECT_EQ(Setting::ExplorerHeaderHeight, 26);
    EXPECT_EQ(Setting::ListItemHeight, 21);
    EXPECT_EQ(Setting::DefaultFamily, u"Installed Sans");
    EXPECT_EQ(service.color.getValue("Text").text, "FF0000");
    EXPECT_EQ(service.system.config.getValue("MainThreadPriority").toInt(), 2);
    EXPECT_EQ(service.system.config.getValue("WorkerThreadPriority").toInt(), -1);
    EXPECT_EQ(service.system.frameRate.getValue("29.97").text, "30000/1001");
    EXPECT_EQ(service.effectConf.findSection("OldScript").findValue("old").text, "new");
    EXPECT_EQ(SettingService::instance(), &service);
}

TEST_F(SettingServiceTest, MissingKeysTakeTheirDefaultsAndNeverStopTheStart) {
    LogCapture log;
    std::unique_ptr<SettingService> service;
    // Held by a pointer so that it can be built inside the assertion and still live for the checks
    // below.
    ASSERT_NO_THROW(service = std::make_unique<SettingService>());
    EXPECT_EQ(Setting::FooterHeight, 24);
    EXPECT_EQ(Setting::WindowSeparatorSize, 5);
    EXPECT_EQ(Setting::ScrollBarSize, 20);
    EXPECT_EQ(Setting::TitleHeaderHeight, 22);
    EXPECT_EQ(Setting::DefaultFamily, u"Noto Sans CJK JP");
    // The installed style.conf should hold these; without it each is named in a warning.
    EXPECT_GT(Setting::SettingItemHeight, 0);
    EXPECT_EQ(Setting::SettingItemRowHeight, Setting::SettingItemHeight + 2);
    EXPECT_GT(Setting::ExplorerHeaderHeight, 0);
    EXPECT_GT(Setting::ListItemHeight, 0);
    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    // One warning each for SettingItemHeight, ExplorerHeaderHeight and ListItemHeight. The values
    // checked above against a fixed number fall back without a word.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Setting::SettingValue::refreshAll: ini file parameter invalid format(int) or "
                           "undefined. section=Layout key=SettingItemHeight");
    EXPECT_TRUE(log.of(System::Log::Type::Error).empty());
}

TEST_F(SettingServiceTest, BrokenOptionFilesLoadWhatTheyCanAndWarn) {
    folders_.writeInstalled("style.conf", installedStyle);
    folders_.writeData("style.conf",
                       "stray line\n[Layout]\nScrollBarSize=wide\nno equals sign\nFooterHeight=31\n");
    LogCapture log;
    SettingService service;
    EXPECT_EQ(Setting::FooterHeight, 31);
    EXPECT_EQ(Setting::ScrollBarSize, 20) << "a value that is not a number gives the default";
    EXPECT_EQ(Setting::ListItemHeight, 21);

    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("ini file line illegal format. file=%AppData%/style.conf(line 1)"),
              std::string::npos);
    EXPECT_NE(warnings[1].find("(line 4)"), std::string::npos);
    EXPECT_NE(warnings[2].find("ini file parameter invalid format(int). file="), std::string::npos);
    EXPECT_NE(warnings[2].find("style.conf(line 3) section=Layout key=ScrollBarSize"), std::string::npos);
}

TEST_F(SettingServiceTest, LayoutSizesAreHeldToUsableSizesWithAWarning) {
    folders_.writeInstalled("style.conf", installedStyle);
    // Sizes are held to 1 to 1024. The first three values lie outside and are moved to the nearer
    // bound with a warning; 1024 and 1 lie on the bounds and pass in silence, which leaves three
    // warnings.
    folders_.writeData("style.conf", "[Layout]\nSettingItemHeight=2147483647\nFooterHeight=-2147483648\n"
                                     "ScrollBarSize=0\nListItemHeight=1024\nTitleHeaderHeight=1\n");
    LogCapture log;
    SettingService service;
    EXPECT_EQ(Setting::SettingItemHeight, 1024);
    // The 2 is added after the limit is applied, so the row height may exceed 1024. Added to the
    // raw 2147483647 it would overflow an int.
    EXPECT_EQ(Setting::SettingItemRowHeight, 1026);
    EXPECT_EQ(Setting::FooterHeight, 1);
    EXPECT_EQ(Setting::ScrollBarSize, 1);
    EXPECT_EQ(Setting::ListItemHeight, 1024);
    EXPECT_EQ(Setting::TitleHeaderHeight, 1);

    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    ASSERT_EQ(warnings.size(), 3u);
    // The order in which the warnings come, which is not that of the data file, where
    // SettingItemHeight stands first. The size assertion above keeps the index within this array.
    const char* const keys[] = {"key=FooterHeight", "key=ScrollBarSize", "key=SettingItemHeight"};
    for (size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_NE(warnings[i].find("ini file parameter out of range(int)"), std::string::npos) << warnings[i];
        EXPECT_NE(warnings[i].find(keys[i]), std::string::npos) << warnings[i];
    }
}

TEST_F(SettingServiceTest, ProjectDefaultsAndTheSettingsFileWrittenBackAtRelease) {
    {
        SettingService service;
        EXPECT_EQ(service.projectWidth, 1920);
        EXPECT_EQ(service.projectHeight, 1080);
        EXPECT_EQ(service.projectVideoRate, 30);
        EXPECT_EQ(service.projectVideoScale, 1);
        EXPECT_EQ(service.projectAudioRate, 44100);
        EXPECT_EQ(service.tempoBeatPerMinute, 120.0f);
        EXPECT_EQ(service.tempoBeatTime, 4);
        EXPECT_EQ(service.gridX, u"16,-16");
        EXPECT_EQ(service.gridRange, 10000.0f);
        EXPECT_EQ(service.enableEnterSubmit, 0);
        EXPECT_TRUE(folders_.readData("zelto2.ini").empty()) << "nothing is written before the release";
    }
    EXPECT_EQ(SettingService::instance(), nullptr);
    const std::string written = folders_.readData("zelto2.ini");
    EXPECT_NE(written.find("[Edit]\r\n"), std::string::npos);
    EXPECT_NE(written.find("ProjectAudioRate=44100\r\n"), std::string::npos);
    EXPECT_NE(written.find("TempoBeatPerMinute=120.000000\r\n"), std::string::npos);
    EXPECT_NE(written.find("GridY=16,-16\r\n"), std::string::npos);

    // ProjectHeight is not a number, so the service uses 1080, and the release writes that over
    // the word. The lines end in a bare line feed here, though the service writes CR LF.
    folders_.writeData("zelto2.ini", "[Edit]\nProjectWidth=1280\nProjectHeight=tall\n[Window]\nx=5\n");
    {
        SettingService service;
        EXPECT_EQ(service.projectWidth, 1280);
        EXPECT_EQ(service.projectHeight, 1080);
        // Nothing asks for a save: the end of the scope releases the service, and that writes the
        // changed member.
        service.projectVideoRate = 60;
    }
    System::IniFile saved;
    saved.loadFile(System::toWideString(folders_.data("zelto2.ini").string()));
    EXPECT_EQ(saved.findSection("Edit").findValue("ProjectWidth").text, "1280");
    EXPECT_EQ(saved.findSection("Edit").findValue("ProjectHeight").text, "1080");
    EXPECT_EQ(saved.findSection("Edit").findValue("ProjectVideoRate").text, "60");
    EXPECT_EQ(saved.findSection("Window").findValue("x").text, "5") << "other groups' keys stay";
}

TEST_F(SettingServiceTest, SystemValuesWithoutAScreenAreTheDefaults) {
    // The defaults show only while no application object exists, since with one the desktop would
    // supply the values.
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "an application object of another test lives in this process";
    }
    folders_.writeInstalled("style.conf", installedStyle);
    // Asks for scaling, yet without a screen the scale stays 1.0, so TitleHeaderHeight must remain
    // 22 below.
    folders_.writeData("zelto2.ini", "[Direct3D]\nHighDpiMode=1\n");
    // Taken before the service is built. The steady clock never runs backwards, so counterStart,
    // counted in the same nanoseconds, cannot be smaller.
    const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    SettingService service;
    const SettingService::System& values = service.system;
    EXPECT_EQ(values.keyRepeatDelay, 500);
    EXPECT_EQ(values.keyRepeatInterval, 100);
    EXPECT_EQ(values.caretBlinkTime, 500);
    EXPECT_EQ(values.dragDistanceX, 6);
    EXPECT_EQ(values.dragDistanceY, 6);
    EXPECT_EQ(values.doubleClickTime, 500);
    EXPECT_EQ(values.screenWidth, 1920);
    EXPECT_EQ(values.screenHeight, 1080);
    EXPECT_EQ(values.highDpiScale, 1.0f);
    EXPECT_GT(values.memorySize, 0);
    EXPECT_EQ(values.counterFrequency, 1'000'000'000);
    EXPECT_GE(values.counterStart, before);
    EXPECT_EQ(Setting::TitleHeaderHeight, 22);
    EXPECT_EQ(service.layout.getValue("TitleHeaderHeight").text, "22");
}

TEST(HighDpiScale, LayoutAndFontValues) {
    struct Case {
        const char* text;
        const char* layout;
        const char* font;
    };
    // Input, then the expected layout and font text at a scale of 1.5. Results are held to at
    // least 1, and 1 itself stays 1 although 1.5 would round to 2. A layout value keeps only its
    // leading number, so 12px gives 18; a font keeps one field after the size. Text that does not
    // begin with a number comes back unchanged.
    const Case cases[] = {
        {"22", "33", "33"},
        {"1", "1", "1"},
        {"0", "1", "1"},
        {"-4", "1", "1"},
        {"5", "8", "8"}, // 7.5 rounds away from zero
        {"12px", "18", "18"},
        {"12,Bold", "18", "18,Bold"},
        {"12,Bold,Italic", "18", "18,Bold"},
        {"Wide", "Wide", "Wide"},
        {"Noto,12", "Noto,12", "Noto,12"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Setting::scaleLayoutValue(c.text, 1.5), c.layout);
        EXPECT_EQ(Setting::scaleFontValue(c.text, 1.5), c.font);
    }
}

TEST_F(SettingServiceTest, ScreenValuesAndHighDpiScalingComeFromTheDesktop) {
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "the screen's scale is set before the application object exists";
    }
    // Qt reads both variables while the application object is built, so they must be set before
    // it. The offscreen platform needs no display.
    TestSupport::EnvironmentVariable platform("QT_QPA_PLATFORM", "offscreen");
    TestSupport::EnvironmentVariable scaleFactor("QT_SCALE_FACTOR", "1.5"); // 144 DPI
    // QGuiApplication keeps referring to argc and argv, so they must live at least as long as it
    // does.
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    App::DesktopAdapter desktop;
    folders_.writeInstalled("style.conf", installedStyle);
    {
        SettingService service;
        EXPECT_EQ(service.system.highDpiScale, 1.0f) << "scaling is off without HighDpiMode";
        EXPECT_EQ(Setting::TitleHeaderHeight, 22);
        EXPECT_EQ(service.system.screenWidth, 800);
        EXPECT_EQ(service.system.screenHeight, 800);
        EXPECT_GE(service.system.dragDistanceX, 1);
        // Does not change this service, whose scale was settled when it was built. The release
        // writes the key to the settings file, and the next service finds it there.
        service.system.settings->getValue("Direct3D", "HighDpiMode").text = "1";
    }
    SettingService service;
    EXPECT_EQ(service.system.highDpiScale, 1.5f);
    EXPECT_EQ(service.layout.getValue("TitleHeaderHeight").text, "33");
    EXPECT_EQ(service.layout.getValue("Hairline").text, "1");
    EXPECT_EQ(service.layout.getValue("Nothing").text, "1");
    EXPECT_EQ(service.font.getValue("Control").text, "18,Bold");
    EXPECT_EQ(service.font.getValue("DefaultFamily").text, "Installed Sans");
    EXPECT_EQ(Setting::TitleHeaderHeight, 33);
    // SettingItemHeight is scaled first, 20 × 1.5 = 30, and the 2 is added unscaled.
    EXPECT_EQ(Setting::SettingItemRowHeight, 32);
}

} // namespace
