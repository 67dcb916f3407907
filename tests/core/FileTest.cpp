/*
 * Checks file access on real files: open modes, block reads and writes, text decoding, atomic
 * replacement, the listing and ordering of names, and the guard that removes a file. Failures are
 * compared by their whole text: thrownText runs a lambda and gives back the message of what it
 * threw, while a LogCapture created beforehand holds the error entries logged on the way.
 * FileSizeLimit makes writes fail at a chosen size. Contents are prepared and inspected through
 * the temporary folder, so they do not depend on the File code under test.
 */
#include "core/File.h"

#include "core/FileName.h"
#include "core/Text.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using System::File;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::TempFolder;
using TestSupport::thrownText;

namespace {

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::u16string> namesOf(const std::vector<File::FileEntry>& entries) {
    std::vector<std::u16string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

} // namespace

TEST(File, OpeningAMissingFileLogsTheSystemFailureAndThrowsWithThePath) {
    TempFolder folder;
    const std::u16string path = folder.wide("missing.txt");
    const std::string native = System::toUtf8String(path);
    LogCapture log;
    File file;

    // The failure passes through two stages: the system's reason is logged first, then a second
    // exception names the path. Only the second reaches the caller, so the reason is found in the
    // log alone.
    const std::string text = thrownText([&] { file.open(path, File::Read); });

    EXPECT_EQ(text, "failed to open file.\n\n[Note]\n" + native + "\n\n[Place]\nSystem::File::open()");
    const auto errors = log.of(System::Log::Type::Error);
    // Stops the test if the count is wrong, since both entries are indexed below.
    ASSERT_EQ(errors.size(), 2u);
    // The low 16 bits of the HRESULT carry the errno value: 2 is ENOENT, whose text stands in the
    // brackets.
    EXPECT_EQ(errors[0], "Exception: open() failed in System::File::open() [No such file or directory] "
                         "(HRESULT: 0x80070002)");
    EXPECT_EQ(errors[1], "Exception: failed to open file. in System::File::open() [" + native + "]");
    EXPECT_FALSE(file.isOpen());
}

TEST(File, AFolderDoesNotOpenAsAFile) {
    TempFolder folder;
    File file;
    // On Linux a plain open() for reading succeeds on a folder, so File needs a check of its own
    // to refuse one. The caller sees the same message as for a missing file.
    EXPECT_EQ(thrownText([&] { file.open(folder.wide(), File::Read); }),
              "failed to open file.\n\n[Note]\n" + folder.path().string() +
                  "\n\n[Place]\nSystem::File::open()");
}

TEST(File, ModesCreateTruncateOrKeepTheFile) {
    struct Case {
        int mode;
        bool existing;
        std::string expected; // after writing "XY"
    };
    // Write and WriteShared empty an existing file, while OpenOrCreate keeps it and starts at
    // position 0: "XY" over "abcdef" leaves "XYcdef".
    const Case cases[] = {
        {File::Write, true, "XY"},         {File::Write, false, "XY"},
        {File::WriteShared, true, "XY"},   {File::OpenOrCreate, true, "XYcdef"},
        {File::OpenOrCreate, false, "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " existing " << c.existing);
        // A fresh folder for each case keeps a file left by one mode from counting as existing for
        // the next.
        TempFolder folder;
        if (c.existing) {
            folder.writeFile("f.bin", "abcdef");
        }
        {
            // The inner scope destroys the File before the contents are compared, so the check
            // sees what is on disk after closing.
            File file;
            file.open(folder.wide("f.bin"), c.mode);
            file.write("XY", 2);
        }
        EXPECT_EQ(folder.readFile("f.bin"), c.expected);
    }
}

TEST(File, ReadModeNeedsAnExistingFile) {
    TempFolder folder;
    LogCapture log;
    File file;
    EXPECT_THROW(file.open(folder.wide("none"), File::Read), std::runtime_error);
    // A failed open for reading must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "none"));
}

TEST(File, ScratchFileReadsBackAndIsGoneOnceClosed) {
    TempFolder folder;
    folder.writeFile("scratch.tmp", "old contents");
    File file;
    file.open(folder.wide("scratch.tmp"), File::Scratch);
    file.write("abc", 3);
    // Writing left the position at 3, so without the seek the read would start at the end and
    // fail.
    file.seek(0, File::Origin::Begin);
    char buffer[3] = {};
    file.readBlock(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    file.close();
    // The file existed before the open, yet closing the scratch file removes it along with its old
    // contents.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(File, ReadBlockPastTheEndIsAReadFault) {
    TempFolder folder;
    folder.writeFile("six.bin", "123456");
    File file;
    file.open(folder.wide("six.bin"), File::Read);
    char buffer[10];
    LogCapture log;

    // Ten bytes are asked for and six exist. readBlock treats a short read as an error instead of
    // returning a count, and the message has no note with a HRESULT as it does for a failed seek.
    EXPECT_EQ(thrownText([&] { file.readBlock(buffer, 10); }),
              "Input/output error\n\n[Place]\nSystem::File::readBlock()");
    EXPECT_EQ(log.of(System::Log::Type::Error),
              std::vector<std::string>{"Exception: Input/output error in System::File::readBlock()"});
}

TEST(File, ReadBlockAndSeekMoveThroughTheFile) {
    TempFolder folder;
    folder.writeFile("data.bin", "0123456789");
    File file;
    file.open(folder.wide("data.bin"), File::Read);
    char buffer[4] = {};
    file.readBlock(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The position is 4 after the first read, so moving by 2 leads to 6 and the next read gives
    // "67". Three before the end of ten bytes is 7, which gives "789".
    file.seek(2, File::Origin::Current);
    file.readBlock(buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "67");
    file.seek(-3, File::Origin::End);
    file.readBlock(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    file.seek(1, File::Origin::Begin);
    file.readBlock(buffer, 1);
    EXPECT_EQ(buffer[0], '1');
}

TEST(File, SeekBeforeTheStartFails) {
    TempFolder folder;
    folder.writeFile("data.bin", "0123");
    File file;
    file.open(folder.wide("data.bin"), File::Read);
    LogCapture log;
    // The low part 0x16 is 22, EINVAL, and its text follows as the second line of the note.
    EXPECT_EQ(thrownText([&] { file.seek(-1, File::Origin::Begin); }),
              "SetFilePointerEx() failed.\n\n[Note]\nHRESULT: 0x80070016\nInvalid "
              "argument\n\n[Place]\nSystem::File::seek()");
}

TEST(File, WriteFailures) {
    struct Case {
        const char* name;
        // Decides which failure occurs. With 40 bytes present, 60 of the 200 still fit below the
        // limit and the write comes up short; with 100 present, nothing fits and the system call
        // itself fails.
        size_t existingBytes; // already in the file when the limit is 100 bytes
        std::string expected;
    };
    const Case cases[] = {
        // Part of the block went out before the limit stopped it.
        {"short write", 40, "Input/output error\n\n[Place]\nSystem::File::write()"},
        // Nothing could be written at all.
        {"failed write", 100,
         "WriteFile() failed.\n\n[Note]\nHRESULT: 0x8007001B\nFile too "
         "large\n\n[Place]\nSystem::File::write()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.writeFile("big.bin", std::string(c.existingBytes, 'a'));
        File file;
        file.open(folder.wide("big.bin"), File::OpenOrCreate);
        // OpenOrCreate starts at position 0, where both cases would have room for 100 bytes and
        // end as short writes.
        file.seek(0, File::Origin::End);
        const std::string block(200, 'b');
        LogCapture log;
        // Set only after the file has been prepared, and ended before the folder and the file are
        // destroyed.
        FileSizeLimit limit(100);
        EXPECT_EQ(thrownText([&] { file.write(block.data(), 200); }), c.expected);
        EXPECT_EQ(log.of(System::Log::Type::Error).size(), 1u);
    }
}

TEST(File, WriteToAFullDeviceFails) {
    File file;
    // This device can be opened but refuses each write with ENOSPC, 28 or 0x1C. The open has to
    // succeed, so the check that keeps folders out must let devices through.
    file.open(u"/dev/full", File::OpenOrCreate);
    LogCapture log;
    EXPECT_EQ(thrownText([&] { file.write("x", 1); }),
              "WriteFile() failed.\n\n[Note]\nHRESULT: 0x8007001C\nNo space left on device\n\n[Place]\n"
              "System::File::write()");
}

TEST(File, ReadTextDecodesUtf8OrCp932) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // Bytes that are valid UTF-8 are read as such, and anything else as CP932. The overlong pair
    // C0 AF would be a slash to a lenient decoder; here it is refused as UTF-8, so each byte
    // becomes one half-width katakana. The string with a zero byte is given its length, because
    // the constructor would otherwise stop at that byte.
    const Case cases[] = {
        {"utf-8", "a\xE6\x97\xA5\xE6\x9C\xAC", u"a日本"},
        {"cp932", "a\x93\xFA\x96\x7B", u"a日本"},
        {"byte-order mark stays", "\xEF\xBB\xBFx=1", u"\uFEFFx=1"},
        {"cut at zero byte", std::string("ab\0cd", 5), u"ab"},
        {"overlong form is not utf-8", "\xC0\xAF", u"\uFF80\uFF6F"},
        {"crlf kept", "a\r\nb", u"a\r\nb"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.writeFile("t.txt", c.bytes);
        // Starts out filled, so the empty file shows that the old text is replaced and not merely
        // left alone.
        std::u16string text = u"previous";
        EXPECT_TRUE(File::read(folder.wide("t.txt"), text));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(File, ReadTextOfAMissingFileLogsAndReturnsFalse) {
    TempFolder folder;
    LogCapture log;
    std::u16string text;
    // read turns the exception from opening into a false result, but both log entries of a failed
    // open are still written.
    EXPECT_FALSE(File::read(folder.wide("missing.ini"), text));
    EXPECT_EQ(log.of(System::Log::Type::Error).size(), 2u);
    EXPECT_FALSE(File::read(folder.wide(), text));
}

TEST(File, WriteAtomicReplacesTheWholeFile) {
    TempFolder folder;
    folder.writeFile("zelto2.ini", std::string(500, 'o'));
    ::chmod((folder.path() / "zelto2.ini").c_str(), 0600);

    // The new text is much shorter than the 500 bytes it replaces, so any rest of the old contents
    // would show up.
    File::writeAtomic(folder.wide("zelto2.ini"), "[a]\r\nb=1\r\n");

    EXPECT_EQ(folder.readFile("zelto2.ini"), "[a]\r\nb=1\r\n");
    // The mode 0600 given to the old file has to survive the replacement.
    EXPECT_EQ(std::filesystem::status(folder.path() / "zelto2.ini").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    File::writeAtomic(folder.wide("new.zep2"), "");
    EXPECT_EQ(folder.readFile("new.zep2"), "");
    // Exactly the two targets are present, so no temporary file was left over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

    // A file that merely looks like a temporary one belongs to someone else and stays.
    folder.writeFile("zelto2.ini.tmp", "not ours");
    File::writeAtomic(folder.wide("zelto2.ini"), "[a]\r\n");
    EXPECT_EQ(folder.readFile("zelto2.ini.tmp"), "not ours");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

// The note names the target and why it could not be made, as a failing write names its cause.
TEST(File, WriteAtomicThatCannotOpenNamesTheTargetFileAndWhy) {
    TempFolder folder;
    folder.writeFile("plain", "a file, not a folder");
    folder.makeFolder("read-only");
    // Without the write permission no file can be created inside the folder, though it can still
    // be entered.
    std::filesystem::permissions(folder.path() / "read-only",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Row {
        std::u16string target;
        std::string reason;
    };
    std::vector<Row> rows = {
        {folder.wide("no-folder/zelto2.ini"), "No such file or directory"},
        {folder.wide("plain/zelto2.ini"), "Not a directory"},
        // A document without a path has nowhere to go.
        {u"", "No such file or directory"},
    };
    // The superuser writes into any folder.
    if (::geteuid() != 0)
        rows.push_back({folder.wide("read-only/zelto2.ini"), "Permission denied"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        LogCapture log;
        // The note has two lines here, the path and the reason, where a plain failed open gives
        // only the path. The path is the target the caller asked for, not the name of a temporary
        // file.
        EXPECT_EQ(thrownText([&] { File::writeAtomic(row.target, "x"); }),
                  "failed to open file.\n\n[Note]\n" + System::toUtf8String(row.target) + "\n" + row.reason +
                      "\n\n[Place]\nSystem::File::open()");
        EXPECT_EQ(log.of(System::Log::Type::Error).size(), 2u);
    }
    std::filesystem::permissions(folder.path() / "read-only", std::filesystem::perms::owner_all);
}

TEST(File, FailedWriteAtomicKeepsTheOldFile) {
    TempFolder folder;
    folder.writeFile("project.zep2", "old project");
    LogCapture log;
    {
        // Of the 1000 bytes only 100 fit, so the write stops partway. The limit ends with this
        // scope, before the folder is examined.
        FileSizeLimit limit(100);
        EXPECT_EQ(thrownText([&] { File::writeAtomic(folder.wide("project.zep2"), std::string(1000, 'n')); }),
                  "Input/output error\n\n[Place]\nSystem::File::write()");
    }
    EXPECT_EQ(folder.readFile("project.zep2"), "old project");
    // Only the old project is left, so the partly written replacement was cleaned up.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(File, SafeFileNames) {
    // Dots are refused only when they are the whole name, so "a..b" and "fade..." pass. Both kinds
    // of slash are refused wherever they stand, even though Linux allows a backslash in a name. A
    // NUL inside would cut the name short in calls that take C strings; the explicit length 3
    // keeps it in the test string.
    const std::pair<std::u16string, bool> cases[] = {
        {u"my alias", true},
        {u"fade...", true},
        {u"日本語", true},
        {u"a..b", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"a/b", false},
        {u"a\\b", false},
        {u"../x", false},
        {u"..\\x", false},
        {u"/abs", false},
        {std::u16string(u"a\0b", 3), false},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(File::isSafeFileName(name), safe) << System::toUtf8String(name);
    }
}

TEST(File, FindFilesKeepsOnlyTheExactExtensionLength) {
    TempFolder folder;
    for (const char* name : {"c.obj20", "b.obj", "a.obj2", "D.OBJ2", "noext", ".obj2"}) {
        folder.writeFile(name, "x");
    }
    // A folder whose name fits the pattern must not be listed among the files.
    folder.makeFolder("e.obj2");
    const std::u16string dir = folder.wide();

    // Case is ignored, so D.OBJ2 matches, and a name that consists only of the extension counts
    // too.
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/*.obj2", nullptr)),
              (std::vector<std::u16string>{u".obj2", u"a.obj2", u"D.OBJ2"}));
    // The second argument is put in front of each name with a slash between them; null gives bare
    // names. a.obj2 must not appear, as its extension is longer than the one asked for.
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/*.obj", &dir)), std::vector<std::u16string>{dir + u"/b.obj"});
    EXPECT_EQ(namesOf(File::findFiles(dir + u"\\*.obj", &dir)), std::vector<std::u16string>{dir + u"/b.obj"});
    // A wildcard does not stand for an extension: a.* leaves out a.obj2. Patterns with no
    // extension or an empty one find nothing either, not even the file noext.
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/a.*", nullptr)), std::vector<std::u16string>{});
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/*", nullptr)), std::vector<std::u16string>{});
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/*.", nullptr)), std::vector<std::u16string>{});
    // The question mark needs exactly one character, so .obj2 drops out.
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/?.obj2", nullptr)),
              (std::vector<std::u16string>{u"a.obj2", u"D.OBJ2"}));
    // A missing folder gives an empty list and no exception.
    EXPECT_EQ(namesOf(File::findFiles(dir + u"/missing/*.obj2", nullptr)), std::vector<std::u16string>{});
}

TEST(File, FindFilesListsInNameOrderWithCaseIgnored) {
    TempFolder folder;
    // Created out of order; readdir order is not the listing order.
    for (const char* name :
         {"_x.log", "b10.log", "Z.log", "a.log", "B2.log", "zelto2_2026-03-07_14-05-09-042.log",
          "zelto2_2025-12-31_23-59-59-999.log", "zelto2_2026-03-07_09-00-00-000.log"}) {
        folder.writeFile(name, "x");
    }
    // Digits are compared one by one, so b10 comes before B2. The underscore, 0x5F, lies above Z,
    // 0x5A, but below a, 0x61, so its place at the end shows that letters are compared as upper
    // case. Time stamps in the names sort from old to new.
    const std::vector<std::u16string> expected = {
        u"a.log",
        u"b10.log",
        u"B2.log",
        u"Z.log",
        u"zelto2_2025-12-31_23-59-59-999.log",
        u"zelto2_2026-03-07_09-00-00-000.log",
        u"zelto2_2026-03-07_14-05-09-042.log",
        u"_x.log",
    };
    EXPECT_EQ(namesOf(File::findFiles(folder.wide() + u"/*.log", nullptr)), expected);
}

TEST(File, FindFilesFillsSizeAndWriteTime) {
    TempFolder folder;
    folder.writeFile("a.bin", "12345");
    // The first element sets the access time and the second the modification time, the one
    // findFiles reports.
    const timespec times[2] = {{0, 0}, {1, 500}}; // written 1 s + 500 ns after 1970-01-01
    ::utimensat(AT_FDCWD, (folder.path() / "a.bin").c_str(), times, 0);

    const auto entries = File::findFiles(folder.wide() + u"/*.bin", nullptr);

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 5u);
    // The high half is widened before the shift, because a 32-bit value cannot be shifted by 32.
    const uint64_t time = (uint64_t(entries[0].writeTimeHigh) << 32) | entries[0].writeTimeLow;
    // Times count 100 ns units from 1601, and the large constant is 1970-01-01 on that scale. One
    // second adds 10000000 units and 500 ns add 5.
    EXPECT_EQ(time, 116444736000000000ULL + 10000000ULL + 5ULL);
}

TEST(File, FindFilesExpandsTheLeadingVariable) {
    TempFolder install;
    install.makeFolder("data");
    TempFolder home;
    // Fills the table and creates data/Log, so it comes after making the data folder and before
    // writing the log files.
    System::FileName::initializeVariableList(install.wide(), home.wide());
    install.writeFile("data/Log/zelto2_b.log", "");
    install.writeFile("data/Log/zelto2_a.log", "");
    const std::u16string logFolder = u"%Log%";

    // The variable is expanded in the prefix as well as in the pattern, so the entries hold full
    // paths.
    const auto entries = File::findFiles(u"%Log%/*.log", &logFolder);

    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{install.wide("data/Log/zelto2_a.log"),
                                                             install.wide("data/Log/zelto2_b.log")}));
    // getFileList gives the same names as findFiles with the pattern's folder as prefix.
    EXPECT_EQ(namesOf(System::FileName::getFileList(u"%Log%/*.log")), namesOf(entries));
}

TEST(File, FindFoldersSkipsDotFoldersAndFiles) {
    TempFolder folder;
    for (const char* name : {"zeta", ".git", "Alpha", "beta", ".hidden"}) {
        folder.makeFolder(name);
    }
    folder.writeFile("file.txt", "x");
    // Names starting with a dot are left out, which covers hidden folders as well as "." and "..".
    EXPECT_EQ(namesOf(File::findFolders(folder.wide() + u"/*")),
              (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));
    // Case is ignored in the pattern too: all three names end in a, so *A finds each of them.
    EXPECT_EQ(namesOf(File::findFolders(folder.wide() + u"/*A")),
              (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));
    EXPECT_EQ(namesOf(File::findFolders(folder.wide() + u"/b*")), std::vector<std::u16string>{u"beta"});
}

TEST(File, SortFileNamesOrdersByCodeUnits) {
    std::vector<File::FileEntry> list(4);
    list[0].name = u"a1.svg";
    list[1].name = u"a.svg";
    list[2].name = u"B.svg";
    list[3].name = u"a.svgx";

    // Unlike the listing order, this one respects case: B is 0x42 and comes before a, 0x61. The
    // dot, 0x2E, comes before the digit 1, 0x31, so a.svg precedes a1.svg.
    const auto sorted = File::sortFileNames(list);

    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0]->name, u"B.svg");
    EXPECT_EQ(sorted[1]->name, u"a.svg");
    EXPECT_EQ(sorted[2]->name, u"a.svgx");
    EXPECT_EQ(sorted[3]->name, u"a1.svg");
    EXPECT_EQ(list[0].name, u"a1.svg");
    // The result points into the list, which keeps its own order. The list must therefore outlive
    // the result and must not be resized while it is in use.
    EXPECT_EQ(sorted[0], &list[2]);
}

TEST(File, CompareNatural) {
    struct Case {
        std::u16string a;
        std::u16string b;
        int expected;
    };
    // Runs of digits are compared as numbers, so 9 comes before 10 whatever follows, and leading
    // zeros do not count. Spaces, underscores and hyphens are skipped; case, character width and
    // the two kana scripts are treated as equal. A half-width kana with its separate voicing mark
    // equals the single full-width character. The twenty-digit number exceeds 64 bits, so digit
    // runs cannot simply be converted to an integer.
    const Case cases[] = {
        {u"file2", u"file10", -1},
        {u"A", u"a", 0},
        {u"file02", u"file2", 0},
        {u"x9y", u"x10a", -1},
        {u"x10", u"x10a", -1},
        {u"abc", u"abd", -1},
        {u"", u"a", -1},
        {u"", u"", 0},
        {u"a_b", u"ab", 0},
        {u"a b-c", u"abc", 0},
        {u"ｆｉｌｅ２", u"FILE2", 0},
        {u"ひらがな", u"ヒラガナ", 0},
        {u"ｶﾞｲﾄﾞ", u"ガイド", 0},
        {u"ﾊﾟﾝ", u"パン", 0},
        {u"ｶﾞ", u"カ", 1},
        {u"Äpfel", u"äpfel", 0},
        {u"99999999999999999999", u"100000000000000000000", -1},
        {u"2", u"a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.a) + " vs " + System::toUtf8String(c.b));
        EXPECT_EQ(System::compareNatural(c.a, c.b), c.expected);
        // Swapping the arguments has to flip the sign, since a sort that uses the comparison
        // relies on a consistent order.
        EXPECT_EQ(System::compareNatural(c.b, c.a), -c.expected);
    }
}

TEST(File, RemoveGuardDeletesUnlessReleased) {
    TempFolder folder;
    folder.writeFile("partial.png", "x");
    folder.writeFile("done.png", "x");
    { System::FileRemoveGuard removeOnFailure(folder.wide("partial.png")); }
    {
        // The guard deletes its file when it goes out of scope, as the one above does. Calling
        // release before that point keeps the finished file.
        System::FileRemoveGuard kept(folder.wide("done.png"));
        kept.release();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "partial.png"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "done.png"));
}
