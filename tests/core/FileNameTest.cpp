/*
 * Checks how path variables such as %AppData% are set up and expanded, how paths are split, made
 * absolute or stamped with a time, and how dialog filter lists are read. The variable table is
 * static state: initializeVariableList fills it and creates the folders behind it, and expand
 * reads it afterwards. Tests that expand variables therefore install the table first, over
 * temporary folders, either themselves or through the fixture's SetUp. The path and filter tests
 * work on plain strings and need no table.
 */
#include "core/FileName.h"

#include "DataFolders.h"
#include "core/Text.h"
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>

using System::FileName;
using TestSupport::EnvironmentVariable;
using TestSupport::TempFolder;

namespace {

// Each name is used twice: as a folder expected below the data folder and, between percent signs,
// as the variable leading to it. "Log" stands for both data/Log and %Log%.
const char* const dataFolderNames[] = {"Plugin",     "Script",   "Default", "Alias", "Figure",
                                       "Transition", "Language", "Backup",  "Log"};

// expand changes its argument in place, so it works on a copy here and the tests can pass
// literals.
std::u16string expanded(const std::u16string& path) {
    std::u16string result = path;
    FileName::expand(result);
    return result;
}

// Installs the variables over a temporary program folder that has a data folder.
class FileNameVariables : public testing::Test {
protected:
    // The data folder has to exist before the table is filled, because its presence decides
    // whether %AppData% points beside the program or below the home folder. In the other order
    // data() would no longer match what the variables expand to.
    void SetUp() override {
        install_.makeFolder("data");
        FileName::initializeVariableList(install_.wide(), home_.wide());
    }
    // The rest is appended as it stands, so it brings its own leading slash: "/Log/x.log" gives
    // data/Log/x.log, and an empty rest gives the data folder itself.
    std::u16string data(const std::string& rest = "") const { return install_.wide("data" + rest); }

    TempFolder install_;
    TempFolder home_;
};

} // namespace

TEST(FileNameTable, DataFolderBesideTheProgramWins) {
    TempFolder install;
    TempFolder home;
    install.makeFolder("data");

    FileName::initializeVariableList(install.wide(), home.wide());

    EXPECT_EQ(expanded(u"%AppInstall%"), install.wide());
    EXPECT_EQ(expanded(u"%AppData%"), install.wide("data"));
    for (const char* name : dataFolderNames) {
        EXPECT_TRUE(std::filesystem::is_directory(install.path() / "data" / name)) << name;
    }
    // Choosing the folder beside the program must leave the user's side untouched.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(FileNameTable, WithoutADataFolderTheUserFolderIsCreated) {
    TempFolder install;
    TempFolder home;
    const std::u16string userData = home.wide("share/zelto2");

    // The slash at the end of the program folder must not show up in %AppInstall%. "share" does
    // not exist yet, so both it and zelto2 below it have to be created.
    FileName::initializeVariableList(install.wide() + u"/", home.wide("share"));

    EXPECT_EQ(expanded(u"%AppInstall%"), install.wide());
    EXPECT_EQ(expanded(u"%AppData%"), userData);
    for (const char* name : dataFolderNames) {
        const std::string variable = std::string("%") + name + "%";
        EXPECT_EQ(expanded(System::toWideString(variable)), userData + u"/" + System::toWideString(name));
        EXPECT_TRUE(std::filesystem::is_directory(home.path() / "share/zelto2" / name)) << name;
    }
    // The fallback must not create a data folder beside the program, since that folder would win
    // the next time the table is filled.
    EXPECT_FALSE(std::filesystem::exists(install.path() / "data"));
}

TEST(FileNameTable, AFileNamedDataIsNotTheDataFolder) {
    TempFolder install;
    TempFolder home;
    // The name exists but is a file, so testing for mere existence would choose the wrong place.
    install.writeFile("data", "not a folder");
    FileName::initializeVariableList(install.wide(), home.wide());
    EXPECT_EQ(expanded(u"%AppData%"), home.wide("zelto2"));
}

TEST(FileNameTable, AFolderThatCannotBeCreatedFails) {
    TempFolder install;
    TempFolder home;
    home.writeFile("zelto2", "a file where the folder should be");
    try {
        FileName::initializeVariableList(install.wide(), home.wide());
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // Only the start and the end of the text are compared; the system's own wording between
        // them is left open.
        EXPECT_TRUE(std::string(e.what()).starts_with("mkdir() failed.\n\n[Note]\nHRESULT: 0x80070014\n"))
            << e.what();
        EXPECT_TRUE(std::string(e.what()).ends_with("[Place]\nSystem::File::createDirectory()"));
    }
}

TEST(FileNameTable, DefaultFoldersComeFromTheProgramAndTheEnvironment) {
    TempFolder home;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // A data folder beside the test program would win over XDG_DATA_HOME, and the expectations
    // below would not hold.
    if (std::filesystem::exists(program / "data")) {
        GTEST_SKIP() << "a data folder lies beside the test program";
    }
    const std::u16string programFolder = System::toWideString(program.string());

    // Held in an optional so that the second emplace destroys the first object before it builds
    // the next, and the two settings of the variable never overlap.
    std::optional<EnvironmentVariable> dataHome;
    dataHome.emplace("XDG_DATA_HOME", home.path().c_str());
    FileName::initializeVariableList();
    EXPECT_EQ(expanded(u"%AppInstall%"), programFolder);
    EXPECT_EQ(expanded(u"%AppData%"), home.wide("zelto2"));

    // A relative data home is ignored in favour of the home folder.
    dataHome.emplace("XDG_DATA_HOME", "relative/share");
    // HOME is redirected as well, so the fallback creates its folders in the temporary folder and
    // not in the real home.
    EnvironmentVariable homeFolder("HOME", home.path().c_str());
    FileName::initializeVariableList();
    EXPECT_EQ(expanded(u"%AppData%"), home.wide(".local/share/zelto2"));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".local/share/zelto2/Log"));
}

TEST_F(FileNameVariables, Expand) {
    struct Case {
        std::u16string path;
        std::u16string expected;
    };
    // The variable at the very start of a path selects what is replaced, and later occurrences of
    // that same variable go with it: with D as the data folder, %AppData%/a/%AppData%/b becomes
    // D/a/D/b. A different variable further on stays as text, and so does one behind a drive
    // prefix. Names are case-sensitive; unknown, empty or unclosed ones leave the path unchanged.
    const Case cases[] = {
        {u"%AppData%/zelto2.ini", data("/zelto2.ini")},
        {u"%Log%/x.log", data("/Log/x.log")},
        {u"%Plugin%", data("/Plugin")},
        {u"%AppData%/a/%AppData%/b", data("/a") + u"/" + data("/b")},
        {u"%AppData%/x/%Plugin%/y", data("/x/%Plugin%/y")},
        {u"%Temp%/x", u"%Temp%/x"},
        {u"%appdata%/x", u"%appdata%/x"},
        {u"C:/x/%AppData%", u"C:/x/%AppData%"},
        {u"/abs/path.txt", u"/abs/path.txt"},
        {u"%%/x", u"%%/x"},
        {u"%AppData", u"%AppData"},
        {u"%", u"%"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.path), c.expected) << System::toUtf8String(c.path);
    }
    EXPECT_EQ(FileName::expandToString(u"%Script%/a.obj2"), data("/Script/a.obj2"));
}

TEST(FileNamePath, DirectoryTitleAndExtension) {
    struct Case {
        std::u16string path;
        std::u16string directory;
        std::u16string title;
        std::u16string extension;
    };
    // The last separator of either kind ends the directory, and the last dot after it starts the
    // extension, so the dot in /x.y/readme does not count. Extensions come back without the dot
    // and in lower case, also beyond ASCII. A name like .config has an empty title and only an
    // extension.
    const Case cases[] = {
        {u"/a/b.txt", u"/a", u"b", u"txt"},
        {u"C:\\a\\b.txt", u"C:\\a", u"b", u"txt"},
        {u"D:\\Movie.MP4", u"D:", u"Movie", u"mp4"},
        {u"/a/b/", u"/a/b", u"", u""},
        {u"b.txt", u"", u"b", u"txt"},
        {u"/x.y/readme", u"/x.y", u"readme", u""},
        {u"/home/.config", u"/home", u"", u"config"},
        {u"/a/archive.tar.GZ", u"/a", u"archive.tar", u"gz"},
        {u"/a\\mixed/Name.ÄBC", u"/a\\mixed", u"Name", u"äbc"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.path));
        EXPECT_EQ(FileName::getDirectory(c.path), c.directory);
        EXPECT_EQ(FileName::getTitle(c.path), c.title);
        EXPECT_EQ(FileName::getExtension(c.path.c_str()), c.extension);
    }
    // getExtension takes a pointer, so null is a possible input and counts as no extension.
    EXPECT_EQ(FileName::getExtension(nullptr), u"");
}

TEST(FileNamePath, RelativePathsAreTakenFromTheCurrentFolder) {
    const std::string here = std::filesystem::current_path().string();
    const std::string up = std::filesystem::current_path().parent_path().string();
    struct Case {
        std::string path;
        std::string absolute;
    };
    // Dot segments are resolved only while a relative path is joined to the current folder. An
    // absolute path comes back as it is, even with ".." inside, and an empty path stays empty
    // instead of turning into the current folder.
    const Case cases[] = {
        {"tour.zep2", here + "/tour.zep2"},
        {"./a/./tour.zep2", here + "/a/tour.zep2"},
        {"../tour.zep2", up + "/tour.zep2"},
        {"/a/../b/./tour.zep2", "/a/../b/./tour.zep2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(System::toUtf8String(FileName::makeAbsolute(System::toWideString(c.path))), c.absolute);
    }
}

TEST(FileNamePath, TimestampFormat) {
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so month 2 is printed as 03. Milliseconds
    // are padded to three digits: 42 becomes 042.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(FileName::formatTimestamp(u"zelto2", time, 42), u"zelto2_2026-03-07_14-05-09-042");
    // The year is not padded, so 999 keeps its three digits.
    time.tm_year = 999 - 1900;
    EXPECT_EQ(FileName::formatTimestamp(u"AutoBackup", time, 999), u"AutoBackup_999-03-07_14-05-09-999");
}

TEST_F(FileNameVariables, TimestampNameUsesTheLocalTimeAndIsExpanded) {
    // std::time reads a coarse clock that may lag the one the stamp is made from by a tick.
    const auto now = [] { return std::chrono::system_clock::now().time_since_epoch(); };
    // The stamp is read back in whole seconds, so the lower bound is rounded down and the upper
    // one up. A stamp made at 10.8 s reads back as 10 and still passes between clock readings of
    // 10.7 and 10.9, which become 10 and 11.
    const std::time_t before = std::chrono::floor<std::chrono::seconds>(now()).count();
    const std::u16string name = FileName::makeTimestampName(u"%Backup%/", u"AutoBackup", u"zep2");
    const std::time_t after = std::chrono::ceil<std::chrono::seconds>(now()).count();

    const std::string text = System::toUtf8String(name);
    const std::string prefix = System::toUtf8String(data("/Backup/AutoBackup_"));
    // Has to stop the test on failure, because substr below throws if the text is shorter than the
    // prefix.
    ASSERT_TRUE(text.starts_with(prefix)) << text;
    std::smatch match;
    // Kept in a variable because the match results point into this string.
    const std::string stamp = text.substr(prefix.size());
    ASSERT_TRUE(std::regex_match(stamp, match,
                                 std::regex(R"((\d{4})-(\d\d)-(\d\d)_(\d\d)-(\d\d)-(\d\d)-\d{3}\.zep2)")))
        << stamp;
    std::tm local{};
    local.tm_year = std::stoi(match[1]) - 1900;
    local.tm_mon = std::stoi(match[2]) - 1;
    local.tm_mday = std::stoi(match[3]);
    local.tm_hour = std::stoi(match[4]);
    local.tm_min = std::stoi(match[5]);
    local.tm_sec = std::stoi(match[6]);
    // A value of -1 lets mktime work out whether daylight saving time applies; 0 would put summer
    // stamps one hour off.
    local.tm_isdst = -1;
    const std::time_t stamped = std::mktime(&local);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

namespace {

// A filter list as the file dialogs take it: NUL after each part, one more NUL at the end.
const char16_t imageFilter[] = u"PngFile (*.png)\0*.png\0JpegFile (*.jpg)\0*.jpg\0BmpFile (*.bmp)\0*.bmp\0"
                               u"GifFile (*.gif)\0*.gif\0";
// The last written \0 ends the pattern, and the NUL that closes each string literal serves as the
// extra one ending the list.
const char16_t projectFilter[] = u"ProjectFile (*.zep2)\0*.zep2\0AllFile (*.*)\0*.*\0";
// Gathers the awkward cases: upper case, a space after a semicolon, patterns with a wildcard or
// empty extension, and a catch-all between two real filters.
const char16_t mixedFilter[] = u"Movie\0*.MP4;*.avi; *.mov;video.*;*.\0Any\0*.*\0Audio\0*.wav\0";

} // namespace

TEST(FileNameFilter, FindFilterIndex) {
    struct Case {
        const char16_t* filter;
        std::u16string path;
        int expected;
    };
    // Results count from 1, and 0 means no match. The catch-all *.* never matches but keeps its
    // place in the count, so m.wav gives 3. Only the last extension counts, which is why a.jpg.bak
    // finds nothing.
    const Case cases[] = {
        {imageFilter, u"a.JPG", 2},   {imageFilter, u"a.tif", 0},     {imageFilter, u"/x/y.png", 1},
        {imageFilter, u"gif", 0},     {imageFilter, u"a.jpg.bak", 0}, {projectFilter, u"p.zep2", 1},
        {projectFilter, u"p.txt", 0}, {mixedFilter, u"m.mp4", 1},     {mixedFilter, u"m.mov", 1},
        {mixedFilter, u"m.wav", 3},   {mixedFilter, u"noext", 0},     {nullptr, u"a.png", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileName::findFilterIndex(c.filter, c.path), c.expected) << System::toUtf8String(c.path);
    }
}

TEST(FileNameFilter, GetFilterExtension) {
    // The index counts from 0 here, unlike the result of findFilterIndex, so a found index needs 1
    // subtracted first. An index outside the list gives an empty string.
    EXPECT_EQ(FileName::getFilterExtension(imageFilter, 0), u"png");
    EXPECT_EQ(FileName::getFilterExtension(imageFilter, 3), u"gif");
    EXPECT_EQ(FileName::getFilterExtension(imageFilter, 4), u"");
    EXPECT_EQ(FileName::getFilterExtension(imageFilter, -1), u"");
    EXPECT_EQ(FileName::getFilterExtension(projectFilter, 1), u"*");
    // Of several patterns in one filter only the first is used, in lower case.
    EXPECT_EQ(FileName::getFilterExtension(mixedFilter, 0), u"mp4");
}

TEST(FileNameFilter, GetFilterExtensions) {
    EXPECT_EQ(FileName::getFilterExtensions(imageFilter),
              (std::vector<std::u16string>{u"png", u"jpg", u"bmp", u"gif"}));
    EXPECT_EQ(FileName::getFilterExtensions(projectFilter), std::vector<std::u16string>{u"zep2"});
    // The patterns of all filters are joined in list order. Those without a definite extension,
    // here video.*, *. and *.*, drop out.
    EXPECT_EQ(FileName::getFilterExtensions(mixedFilter),
              (std::vector<std::u16string>{u"mp4", u"avi", u"mov", u"wav"}));
    // A list cut short after a description ends there.
    EXPECT_EQ(FileName::getFilterExtensions(u"Only a description\0"), std::vector<std::u16string>{});
}
