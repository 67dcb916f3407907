/*
 * Checks that the setting dialogs show the values in use, store decided ones in the document, the
 * file and the live groups together, and leave everything alone when cancelled. Most tests go
 * through run, which replaces the dialog by a callback that edits the rows and then decides or
 * cancels. The refusal test opens the real Qt dialogs, because validation and its messages belong
 * to the window. Rows are addressed by position, so reordering a dialog's rows means changing the
 * indices here.
 */
#include "controls/SettingDialogs.h"

#include "DialogFixture.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "core/TranslateService.h"
#include "render/InputService.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;
using Dialog::DialogItemInteger;
using Dialog::DialogItemListBox;
using Dialog::DialogItemText;

template <class Item> Item& itemAt(DialogTemplate& dialog, size_t index) {
    // Throws on a row of another kind, which ends the test at once; a wrong index would otherwise
    // write into the wrong type of row.
    auto* item = dynamic_cast<Item*>(dialog.items.at(index).get());
    if (!item)
        throw std::logic_error("row " + std::to_string(index) + " is of another kind");
    return *item;
}

// The answer of a dialog run through the runner seam: values written into the rows, then decided or not.
using Answer = std::function<void(DialogTemplate& dialog)>;

// Section and key, and the text stored.
using Stored = std::map<std::pair<std::string, std::string>, std::string>;

class SettingDialogsTest : public DialogTest {
protected:
    // Keeps the shared setting document, the same one the dialogs write to, so stored reads their
    // results directly.
    SettingDialogsTest() { document = Setting::getSettingDocument(); }

    bool run(const std::function<bool()>& show, const Answer& answer, bool decide) {
        // The callback fills the rows whether or not the dialog is then decided, so a cancelled
        // run still has edits that must be dropped.
        const Dialog::DialogRunner previous = Dialog::setDialogRunner([&](DialogTemplate& dialog) {
            answer(dialog);
            return decide;
        });
        const bool result = show();
        // Puts the former runner back after each run, since this one refers to the arguments of
        // the call.
        Dialog::setDialogRunner(previous);
        return result;
    }

    std::string stored(const std::string& section, const std::string& key) const {
        return document->findSection(section).findValue(key).text;
    }
    // The bytes of zelto2.ini, or "(none)".
    std::string file() const {
        // Binary mode keeps the line ends as they are, which the checks for "\r\n" depend on. A
        // file not yet written reads as "(none)" and so differs from an empty one.
        std::ifstream in(folder.path() / "install/data/zelto2.ini", std::ios::binary);
        if (!in)
            return "(none)";
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::shared_ptr<System::IniFile> document;
};

struct WriteBackCase {
    const char* name;
    std::function<bool()> show;
    Answer answer;
    // Names a selection of the dialog's keys, not necessarily every one it writes.
    Stored expected;
};

// Each case pairs a dialog with row edits and the texts they must become. List boxes are stored as
// their index, numbers as decimal text, and the language choice 0 as an empty text.
std::vector<WriteBackCase> writeBackCases() {
    return {
        {"general",
         [] { return Dialog::GeneralSettingDialog().show(); },
         [](DialogTemplate& d) {
             itemAt<DialogItemListBox>(d, 0).index = 0;
             itemAt<DialogItemListBox>(d, 1).index = 1;
             itemAt<DialogItemListBox>(d, 2).index = 1;
             // Fills rows 3 to 6 with "2f", "3f", "4f" and "5f", so the first and last key
             // expected below show that the rows are not mixed up.
             for (size_t i = 0; i < 4; ++i)
                 itemAt<DialogItemText>(d, 3 + i).value = std::u16string(1, char16_t(u'2' + i)) + u"f";
         },
         {{{"Edit", "MoveFrameSelectRangeMode"}, "0"},
          {{"Edit", "EnableEnterSubmit"}, "1"},
          {{"Edit", "AltLeftClickToRightClick"}, "1"},
          {{"Edit", "CustomMoveFrameA"}, "2f"},
          {{"Edit", "CustomMoveFrameD"}, "5f"}}},
        {"log",
         [] { return Dialog::LogSettingDialog().show(); },
         [](DialogTemplate& d) {
             itemAt<DialogItemListBox>(d, 0).index = 0;
             itemAt<DialogItemListBox>(d, 1).index = 3;
             itemAt<DialogItemListBox>(d, 2).index = 1;
             itemAt<DialogItemInteger>(d, 3).value = 10000;
             itemAt<DialogItemInteger>(d, 4).value = 1;
         },
         {{{"Logger", "ViewLogLevel"}, "0"},
          {{"Logger", "FileLogLevel"}, "3"},
          {{"Logger", "DebuggerLogLevel"}, "1"},
          {{"Logger", "MaxViewLine"}, "10000"},
          {{"Logger", "MaxFileNum"}, "1"}}},
        {"cache",
         [] { return Dialog::CacheSizeDialog().show(); },
         [](DialogTemplate& d) {
             // Gives each row its own number, 100 to 106. Row 3 must then be the model cache at
             // 103 and row 5 the file handles at 105, so swapped rows would show.
             for (size_t i = 0; i < 7; ++i)
                 itemAt<DialogItemInteger>(d, i).value = int32_t(100 + i);
         },
         {{{"Cache", "ImageCacheSize"}, "100"},
          {{"Cache", "ModelCacheSize"}, "103"},
          {{"Cache", "VramCacheSize"}, "104"},
          {{"Input", "FileHandleMax"}, "105"},
          {{"Player", "BufferTime"}, "106"}}},
        {"output",
         [] { return Dialog::OutputFileSettingDialog().show(); },
         [](DialogTemplate& d) {
             itemAt<DialogItemText>(d, 0).value = u"/sounds/done.wav";
             itemAt<DialogItemListBox>(d, 3).index = 1;
         },
         {{{"Edit", "OutputCompleteSoundFile"}, "/sounds/done.wav"},
          {{"Direct3D", "OutputYUVColorSpace"}, ""},
          {{"Direct3D", "OutputYUVColorRange"}, "1"}}},
        {"language",
         [] { return Dialog::LanguageDialog().show(); },
         [](DialogTemplate& d) { itemAt<DialogItemListBox>(d, 0).index = 0; },
         {{{"Translate", "Language"}, ""}}},
    };
}

TEST_F(SettingDialogsTest, DecidingWritesEveryValueAndTheFileAtOnceAndCancelWritesNothing) {
    for (const WriteBackCase& c : writeBackCases()) {
        SCOPED_TRACE(c.name);
        // An entry that belongs to no dialog. It must survive the save, which shows that the file
        // is written from the whole document and not from the dialog's keys alone.
        document->getSection("Marker");
        document->getValue("Marker", "Untouched").text = "1";
        // The document as the groups in use would store it.
        System::Config::Binding::storeAll(*document);
        // Taken after storeAll, so a difference later on comes from the dialog and not from values
        // the groups had yet to store.
        const std::string before = file();
        Stored untouched;
        for (const auto& [key, value] : c.expected)
            untouched[key] = stored(key.first, key.second);

        // The cancelled run comes first, while the document still holds the old values; after a
        // decided run the same texts would already be there and prove nothing.
        EXPECT_FALSE(run(c.show, c.answer, false));
        EXPECT_EQ(file(), before);
        for (const auto& [key, value] : untouched)
            EXPECT_EQ(stored(key.first, key.second), value) << key.second;

        EXPECT_TRUE(run(c.show, c.answer, true));
        // Read straight after the dialog returns, with no save in between, so the dialog itself
        // must have written the file.
        const std::string after = file();
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(stored(key.first, key.second), value) << key.second;
            const std::string line = "[" + key.first + "]";
            EXPECT_NE(after.find(line), std::string::npos) << line;
            // Including the line end makes the match exact: "MaxFileNum=1" alone would also be
            // found in "MaxFileNum=10".
            EXPECT_NE(after.find(key.second + "=" + value + "\r\n"), std::string::npos) << key.second;
        }
        EXPECT_NE(after.find("Untouched=1"), std::string::npos);
    }
}

// A group bound as a service binds it: its members are the values in use.
struct LoggerGroup {
    // The binding is the last member, so the group, its two parameters and the mutex exist before
    // it ties them to the document.
    explicit LoggerGroup(System::IniFile& document) : binding(group, document, &mutex) {}
    std::mutex mutex;
    int32_t viewLevel = 0;
    int32_t maxViewLine = 0;
    System::Config group{"Logger"};
    // Refers to the member by address, so a value the group takes over appears in viewLevel
    // without a further call.
    System::Config::Int viewLevelParameter{group, "ViewLogLevel", &viewLevel, 2};
    System::Config::Int maxViewLineParameter{group, "MaxViewLine", &maxViewLine, 200};
    System::Config::Binding binding;
};

TEST_F(SettingDialogsTest, DialogsShowTheValuesInUseAndTheGroupsThatHoldThemFollow) {
    LoggerGroup logger(*document);
    // Changed in the members alone. If the dialog read the document instead, it would not show 3
    // and 77.
    logger.viewLevel = 3;
    logger.maxViewLine = 77;
    std::vector<int32_t> shown;
    EXPECT_TRUE(run([] { return Dialog::LogSettingDialog().show(); },
                    [&](DialogTemplate& d) {
                        shown = {itemAt<DialogItemListBox>(d, 0).index, itemAt<DialogItemListBox>(d, 1).index,
                                 itemAt<DialogItemInteger>(d, 3).value};
                        itemAt<DialogItemListBox>(d, 0).index = 1;
                        itemAt<DialogItemInteger>(d, 3).value = 500;
                    },
                    true));
    // The members in use, and the dialog's own default (ERROR) for the file level, which no group holds.
    EXPECT_EQ(shown, (std::vector<int32_t>{3, 4, 77}));
    // The reverse direction: a decided dialog must also reach the members, not just the document
    // and the file.
    EXPECT_EQ(logger.viewLevel, 1);
    EXPECT_EQ(logger.maxViewLine, 500);

    Edit::EditService edit(document.get());
    // Amounts A to D are rows 3 to 6 of the general dialog, so B is row 4.
    edit.options.customMoveFrameB = u"12f";
    std::u16string shownAmount;
    EXPECT_TRUE(run([] { return Dialog::GeneralSettingDialog().show(); },
                    [&](DialogTemplate& d) {
                        shownAmount = itemAt<DialogItemText>(d, 4).value;
                        itemAt<DialogItemListBox>(d, 0).index = 0;
                        itemAt<DialogItemListBox>(d, 1).index = 1;
                        itemAt<DialogItemText>(d, 4).value = u"0.5";
                    },
                    true));
    EXPECT_EQ(shownAmount, u"12f");
    EXPECT_EQ(edit.options.moveFrameSelectRangeMode, 0);
    EXPECT_EQ(edit.options.customMoveFrameB, u"0.5");
    // This option lives in the settings and not in the edit options, so one dialog has to update
    // two holders.
    EXPECT_EQ(settings->enableEnterSubmit, 1);
}

// Takes the place of the input service and notes the limits it is asked to trim to; it has no
// files to give out.
class HandleCounter : public Plugin::InputService {
public:
    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string&, int32_t) override {
        return nullptr;
    }
    void closeAllFiles() override {}
    void trimHandleCache(int32_t maximum) override { trims.push_back(maximum); }
    std::vector<int32_t> trims;

private:
    System::Provider<Plugin::InputService> provider_{*this};
};

TEST_F(SettingDialogsTest, CacheRangesFollowTheMemoryAndAFewerFileCountClosesFilesAtOnce) {
    // Sets the upper bound of the first four rows, so the test does not depend on the machine it
    // runs on.
    settings->system.memorySize = 4096;
    HandleCounter input;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    const auto answer = [&](DialogTemplate& d) {
        // The callback runs for both dialogs, so the list starts over and ends up with the seven
        // rows of the second.
        ranges.clear();
        for (size_t i = 0; i < 7; ++i)
            ranges.emplace_back(itemAt<DialogItemInteger>(d, i).min, itemAt<DialogItemInteger>(d, i).max);
        itemAt<DialogItemInteger>(d, 5).value = 5;
    };
    EXPECT_FALSE(run([] { return Dialog::CacheSizeDialog().show(); }, answer, false));
    // Checked between the two runs: the cancelled dialog had 5 in its row as well, yet must not
    // close any file.
    EXPECT_TRUE(input.trims.empty());
    EXPECT_TRUE(run([] { return Dialog::CacheSizeDialog().show(); }, answer, true));
    EXPECT_EQ(ranges,
              (std::vector<std::pair<int32_t, int32_t>>{
                  {100, 4096}, {10, 4096}, {10, 4096}, {10, 4096}, {0, 65536}, {5, 200}, {100, 30000}}));
    // Exactly one trim, with the new limit, made by the time show returns.
    EXPECT_EQ(input.trims, (std::vector<int32_t>{5}));
}

TEST_F(SettingDialogsTest, AnUnknownColourSpaceShowsAutomaticAndStoresEmpty) {
    // A text that matches no choice. The dialog falls back to entry 0, and deciding without
    // touching the row replaces the text by an empty one.
    document->getValue("Direct3D", "OutputYUVColorSpace").text = "No such space";
    int32_t shown = -1;
    EXPECT_TRUE(run([] { return Dialog::OutputFileSettingDialog().show(); },
                    [&](DialogTemplate& d) { shown = itemAt<DialogItemListBox>(d, 3).index; }, true));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(stored("Direct3D", "OutputYUVColorSpace"), "");
}

TEST_F(SettingDialogsTest, LanguageDialogShowsTheCurrentLanguageAndDefaultReturnsToTheBuiltInTexts) {
    // Written before the service exists, so the language is there when the list is made.
    folder.writeFile("install/Language/English.zel2", "[Language]\nName=English\n");
    Translate::TranslateService translate;
    const std::vector<std::u16string> languages = translate.listLanguages();
    ASSERT_GE(languages.size(), 1u);
    // Selects the last language, so the index expected from the dialog is the size of the list
    // minus one.
    translate.setLanguage(languages.back());
    std::vector<std::u16string> choices;
    int32_t shown = -1;
    int32_t mode = -1;
    EXPECT_TRUE(run([] { return Dialog::LanguageDialog().show(); },
                    [&](DialogTemplate& d) {
                        choices = itemAt<DialogItemListBox>(d, 0).choices;
                        shown = itemAt<DialogItemListBox>(d, 0).index;
                        mode = d.buttonMode;
                        // Entry 0 is the default: it leaves both the service's language and the
                        // stored text empty.
                        itemAt<DialogItemListBox>(d, 0).index = 0;
                    },
                    true));
    EXPECT_EQ(choices, languages);
    EXPECT_EQ(shown, int32_t(languages.size()) - 1);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(translate.language(), u"");
    EXPECT_EQ(stored("Translate", "Language"), "");
}

TEST_F(SettingDialogsTest, GridDialogSetsTheSceneAndTheDefaultsOfNewScenes) {
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.gridWidth = 100;
    // Gives the x axis lines at 5 and 6; the dialog must turn them back into the text "5,6".
    Edit::Scene::loadGridSetting(scene.gridX, u"5,6");
    std::vector<std::u16string> shown;
    EXPECT_TRUE(run([] { return Dialog::GridDialog().show(); },
                    [&](DialogTemplate& d) {
                        shown = {
                            std::u16string(1, char16_t(u'0' + itemAt<DialogItemInteger>(d, 0).value / 100)),
                            itemAt<DialogItemText>(d, 2).value};
                        itemAt<DialogItemInteger>(d, 0).value = 64;
                        itemAt<DialogItemInteger>(d, 1).value = 32;
                        // An empty text is a valid answer and clears the axis, whereas row 3 sets
                        // lines at -8 and 8.
                        itemAt<DialogItemText>(d, 2).value = u"";
                        itemAt<DialogItemText>(d, 3).value = u"-8,8";
                    },
                    true));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"1", u"5,6"}));
    EXPECT_EQ(scene.gridWidth, 64);
    EXPECT_EQ(scene.gridHeight, 32);
    EXPECT_TRUE(scene.gridX.empty());
    EXPECT_EQ(scene.gridY, (std::vector<int32_t>{-8, 8}));
    // The settings keep the axes as text, for scenes made later, while the scene above holds them
    // as numbers.
    EXPECT_EQ(settings->gridX, u"");
    EXPECT_EQ(settings->gridY, u"-8,8");
    EXPECT_EQ(settings->gridWidth, 64);
    EXPECT_EQ(settings->gridHeight, 32);
    EXPECT_NE(file().find("GridY=-8,8\r\n"), std::string::npos);
}

// Runs once the dialog's modal loop is up: types into its edits in row order, presses OK, and cancels
// what stays open.
void answerInWindow(std::vector<std::u16string> texts) {
    // Must be called before show, which blocks: the zero timer fires when the dialog's own event
    // loop starts. The texts are captured by value because this function has returned by then.
    QTimer::singleShot(0, [texts] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // Takes direct children only, leaving out line edits nested inside other widgets. Fewer
        // texts than edits is fine; the remaining edits keep what they show.
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(size_t(edits.size()), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            edits[qsizetype(i)]->setText(QString::fromStdU16String(texts[i]));
        for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
            if (push->text() == "OK")
                push->click();
        }
        // Still visible means OK was refused. Rejecting it lets show return false; the call is
        // queued, so it runs after this callback has finished.
        if (dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
}

TEST_F(SettingDialogsTest, RefusedValuesKeepTheDialogOpenWithTheirMessages) {
    // Appears in the first expected message as the upper bound, "100 - 8000".
    settings->system.memorySize = 8000;
    Edit::EditService edit;
    const struct {
        const char* name;
        std::function<bool()> show;
        // Given up to the row under test, with valid values before it, so the message comes from
        // that row: 100, 10, 10, 10 and 0 pass and 201 is refused. List boxes are not line edits,
        // so the first text of the log dialog is its line count.
        std::vector<std::u16string> texts;
        std::u16string message;
    } cases[] = {
        {"image cache below 100",
         [] { return Dialog::CacheSizeDialog().show(); },
         {u"50"},
         u"値が不正です (100 - 8000)"},
        {"file handles above 200",
         [] { return Dialog::CacheSizeDialog().show(); },
         {u"100", u"10", u"10", u"10", u"0", u"201"},
         u"値が不正です (5 - 200)"},
        {"log lines", [] { return Dialog::LogSettingDialog().show(); }, {u"0"}, u"値が不正です (1 - 10000)"},
        {"empty move amount", [] { return Dialog::GeneralSettingDialog().show(); }, {u""}, u"必須項目です"},
        {"bad move amount", [] { return Dialog::GeneralSettingDialog().show(); }, {u"5x"}, u"値が不正です"},
        {"grid width", [] { return Dialog::GridDialog().show(); }, {u"7"}, u"値が不正です (8 - 10000)"},
        {"grid axes", [] { return Dialog::GridDialog().show(); }, {u"8", u"8", u"16,,-16"}, u"値が不正です"},
        {"grid axes word",
         [] { return Dialog::GridDialog().show(); },
         {u"8", u"8", u"", u"16,x"},
         u"値が不正です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = file();
        answerInWindow(c.texts);
        EXPECT_FALSE(c.show());
        // The message is still readable after the dialog has been cancelled, which is when show
        // returns.
        EXPECT_EQ(tip(), c.message);
        EXPECT_EQ(file(), before);
    }
    // The VRAM cache takes 0.
    answerInWindow({u"100", u"10", u"10", u"10", u"0"});
    // The counterpart to the refusals: 0 is the lowest value of this row, so OK closes the dialog
    // and the value is stored.
    EXPECT_TRUE(Dialog::CacheSizeDialog().show());
    EXPECT_EQ(stored("Cache", "VramCacheSize"), "0");
}

} // namespace
