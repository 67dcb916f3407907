#include "core/IniFile.h"
#include "core/Text.h"
#include "media/Color.h"
#include "media/Direct3DService.h"
#include "support/LogCapture.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// The core tests check that each colour key is there with its number of colours.
TEST(ShippedOptionsTest, EveryColourOfTheStyleFileConverts) {
    System::IniFile style;
    style.loadFile(System::toWideString(std::string(ZELTO_PROGRAM_FOLDER) + "/style.conf"));
    const System::IniFile::SectionRef colors = style.findSection("Color");
    ASSERT_FALSE(colors.section->empty());
    for (const auto& [key, value] : *colors.section) {
        for (const System::IniFile::VALUE& piece : value.split(","))
            EXPECT_NO_THROW(Media::toRGBA(piece)) << key << "=" << value.text;
    }
}

// The system.conf that the build puts beside the executable starts the device service.
TEST(ShippedOptionsTest, TheDeviceServiceStartsOnTheInstalledSystemConf) {
    const std::u16string path = System::toWideString(std::string(ZELTO_PROGRAM_FOLDER) + "/system.conf");
    System::IniFile shipped;
    shipped.loadFile(path);
    const std::string shadow = shipped.findSection("Config").findValue("ShadowBufferSize").text;
    ASSERT_FALSE(shadow.empty());

    // A second service cannot live beside the shared one, so it starts in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestSupport::LogCapture log;
            {
                System::IniFile settings;
                System::IniFile options;
                options.loadFile(path);
                Media::Direct3DService service(settings, options);
                fprintf(stderr, "shadow=%u pixel=%u mask=%u|", service.shadowBufferSize, service.pixelFormat,
                        service.maskFormat);
            }
            fprintf(stderr, "warnings=%zu errors=%zu", log.of(System::Log::Type::Warn).size(),
                    log.of(System::Log::Type::Error).size());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "shadow=" + shadow + " pixel=10 mask=65\\|warnings=0 errors=0");
}

} // namespace
