/*
 * Checks the window side of file output, from its single questions up to a whole export in a
 * started editor. The first tests feed hand-built wave files to the decoder and single messages to
 * the input filter. The fixture's tests then call the output windows directly, while replaced
 * runners answer the file dialog, the setting dialogs and the popup menus and record what they
 * were shown. The last test starts the application on its own data folders, runs an export from
 * the File menu, disturbs it with input and compares what was seen during and after it.
 */
#include "shell/OutputWindows.h"

#include "ShellFolders.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/WindowLock.h"
#include "controls/WindowMenu.h"
#include "media/XAudio2Service.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiLoop.h"
#include "plugin/OutputService.h"
#include "shell/NotifyIcon.h"
#include "shell/Startup.h"
#include "shell/WindowService.h"
#include "support/UiAdapters.h"
#include "support/UiApplication.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using Plugin::OutputHost;

// Little-endian bytes of a number.
std::string le(uint32_t value, int size) {
    // The lowest byte comes first, so 0x4000 in two bytes becomes 00 40. The size may be at most
    // 4, since shifting a 32-bit value by 32 or more is undefined.
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xff));
    return bytes;
}

// The size field counts the body alone, not the pad byte that follows an odd body. For "abc" it
// says 3 while the chunk takes 4 + 4 + 3 + 1 = 12 bytes, so a reader must add the pad itself to
// find the next chunk.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le(uint32_t(body.size()), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string format(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    // Bytes of one frame over all channels: 2 channels of 32 bits give 8, and at 48000 frames a
    // second the byte rate is 384000.
    const uint32_t align = channels * bits / 8;
    return chunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) +
                             le(bits, 2));
}

std::string riff(const std::string& chunks) {
    // The extra 4 bytes are the "WAVE" mark, which the outer size covers along with the chunks.
    return "RIFF" + le(uint32_t(chunks.size() + 4), 4) + "WAVE" + chunks;
}

std::string floatBytes(float value) {
    std::string bytes(sizeof value, '\0');
    // Copies the value as it lies in memory, so the bytes fit the wave format on a little-endian
    // machine.
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

struct WaveCase {
    const char* name;
    std::string bytes;
    std::optional<uint32_t> rate; // empty: refused
    std::vector<float> frames;
};

TEST(OutputWindowsSound, WaveFilesDecodeToFloatStereoOrAreRefused) {
    // Samples are scaled to the range from -1 to 1. In 16 bits 0x4000 is 16384 / 32768 = 0.5, and
    // 0x8000 is -32768, so -1. Eight-bit samples are unsigned around 128, so 0xC0 gives (192 -
    // 128) / 128 = 0.5 and 0x40 gives -0.5. The float case has one frame of 8 bytes plus 2 stray
    // ones, which give no frame.
    const std::vector<WaveCase> cases = {
        {"16-bit mono is doubled",
         riff(format(1, 1, 22050, 16) + chunk("data", le(0x4000, 2) + le(0x8000, 2))),
         22050,
         {0.5f, 0.5f, -1.0f, -1.0f}},
        {"8-bit stereo, an odd chunk before the format skipped with its pad",
         riff(chunk("LIST", "abc") + format(1, 2, 8000, 8) + chunk("data", "\xC0\x40")),
         8000,
         {0.5f, -0.5f}},
        {"float stereo; a partial last frame is dropped",
         riff(format(3, 2, 48000, 32) + chunk("data", floatBytes(0.25f) + floatBytes(-0.75f) + "xx")),
         48000,
         {0.25f, -0.75f}},
        {"24-bit", riff(format(1, 1, 44100, 24) + chunk("data", "abc")), std::nullopt, {}},
        {"three channels", riff(format(1, 3, 44100, 16) + chunk("data", "abcdef")), std::nullopt, {}},
        {"data before the format", riff(chunk("data", "ab") + format(1, 1, 44100, 16)), std::nullopt, {}},
        {"a chunk longer than the file",
         riff(format(1, 1, 44100, 16)) + "data" + le(100, 4),
         std::nullopt,
         {}},
        {"not a wave", "RIFF\4\0\0\0AVI ", std::nullopt, {}},
        {"empty", "", std::nullopt, {}},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sound = Window::decodeWave(c.bytes);
        // Leaves the test on a mismatch, because the lines below read the expected rate whenever
        // there is a sound.
        ASSERT_EQ(sound.has_value(), c.rate.has_value());
        if (!sound)
            continue;
        EXPECT_EQ(sound->rate, *c.rate);
        EXPECT_EQ(sound->frames, c.frames);
    }
}

TEST(OutputWindowsSound, ASoundPlaysOnlyWhenItCanBeDecodedAndTheVoiceIsThere) {
    TestSupport::TempFolder folder;
    folder.writeFile("text.wav", "not a sound");
    folder.writeFile("beep.wav", riff(format(1, 1, 8000, 16) + chunk("data", le(0x1000, 2) + le(0x2000, 2))));
    Window::OutputWindows windows;
    EXPECT_FALSE(windows.playSound(folder.wide("beep.wav"))) << "without a sound output";
    // Created only after the first attempt, which has to fail while there is no output. The later
    // failures then come from the files themselves.
    Media::XAudio2Service audio;
    EXPECT_FALSE(windows.playSound(folder.wide("missing.wav")));
    EXPECT_FALSE(windows.playSound(folder.wide("text.wav")));
    EXPECT_FALSE(audio.hasPlayer()) << "a file that cannot play leaves the output alone";
    // Whether a device opens depends on the machine; the answer must say whether the voice took it.
    const bool played = windows.playSound(folder.wide("beep.wav"));
    EXPECT_EQ(played, audio.hasPlayer());
    if (played) {
        // The voice runs at the rate of the file, which was written with 8000.
        EXPECT_EQ(audio.sampleRate(), 8000u);
    }
}

TEST(OutputWindowsInput, OnlyCloseEscapeAndTheRightButtonsReleaseReachTheExport) {
    struct Case {
        MessageKind kind;
        uint32_t key;
        std::optional<OutputHost::Input> input;
    };
    // Each accepted input stands next to its near misses: another key going down, Escape going up,
    // the right button going down and the left one going up. A full press and release therefore
    // counts once.
    const std::vector<Case> cases = {
        {MessageKind::Close, 0, OutputHost::Input::Close},
        {MessageKind::KeyDown, Platform::Ui::Key::Escape, OutputHost::Input::Escape},
        {MessageKind::KeyDown, Platform::Ui::Key::Return, std::nullopt},
        {MessageKind::KeyUp, Platform::Ui::Key::Escape, std::nullopt},
        {MessageKind::RButtonUp, 0, OutputHost::Input::RightClick},
        {MessageKind::RButtonDown, 0, std::nullopt},
        {MessageKind::LButtonUp, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Message message;
        message.kind = c.kind;
        message.key = c.key;
        EXPECT_EQ(Window::exportInput(message), c.input) << int(c.kind) << " " << c.key;
    }
}

// The zeros inside the text separate the description from the pattern. The writer passes the
// array's full size with it, since a length found by looking for a zero would end after the
// description.
constexpr char16_t kFilter[] = u"Test (*.tst)\0*.tst\0";

// A writer whose settings button changes its setting text.
class SettingWriter final : public Plugin::OutputPlugin {
public:
    explicit SettingWriter(uint32_t flag)
        : OutputPlugin(u"テスト出力", Plugin::filterText(kFilter, std::size(kFilter)), u"", flag) {}
    std::shared_ptr<Plugin::OutputFile> createFile(OutputHost&, const Plugin::ExportScene&,
                                                   Plugin::ExportSource&) override {
        // No export is run with this writer; the tests only ask for its save path.
        return nullptr;
    }
    void showSetting(OutputHost& host) override {
        // Asks through the host it is given, so the question lands in the fixture's dialog runner.
        // The setting changes only if that runner accepts.
        if (host.askInteger(name, u"値", 1, 1, 9))
            setting = u"changed";
    }
    std::u16string getSettingText() const override { return setting; }
    // Ends in the divider because the row's first label joins this text and the setting: "640x480
    // / first".
    std::u16string getInfoText(const Plugin::ExportScene&) const override { return u"640x480 / "; }

    std::u16string setting = u"first";
};

// What the save dialog showed: its request, and the row's label before and after the settings button.
struct SaveDialogSeen {
    Platform::Ui::FileDialogRequest request;
    // Stays empty when the request has no hook, which is how a writer without settings is
    // recognised.
    std::vector<std::u16string> rowLabels;
    std::u16string buttonText;
};

class OutputWindowsTest : public testing::Test {
protected:
    // Puts the fixture in the place of the user. Both runners capture this object and are kept
    // outside it, so the destructor has to put the earlier ones back.
    OutputWindowsTest() {
        TestSupport::ensureUiApplication();
        previousFiles =
            Platform::Ui::setFileDialogRunner([this](const Platform::Ui::FileDialogRequest& request) {
                // Starts a new record for each request, so a test that asks several times sees the
                // latest dialog only.
                seen = SaveDialogSeen{request, {}, {}};
                if (request.hook) {
                    // No real dialog is opened. A row is built on a bare widget and the hook is
                    // taken through the dialog's steps in order: opened, one command, closing. The
                    // label is read before and after the command, because the hook is expected to
                    // rewrite it once the settings have changed.
                    QWidget dialog;
                    Platform::Ui::FileDialogRow row(dialog, *request.hook);
                    request.hook->opened(row);
                    seen->rowLabels.push_back(labelOf(row));
                    if (auto* button = row.widget().findChild<QPushButton*>())
                        seen->buttonText = button->text().toStdU16String();
                    request.hook->command(1002);
                    seen->rowLabels.push_back(labelOf(row));
                    request.hook->closing();
                }
                // Without an answer the default result goes back, which the caller must report as
                // no path.
                if (!fileAnswer)
                    return Platform::Ui::FileDialogAnswer{};
                return Platform::Ui::FileDialogAnswer{Platform::Ui::FileDialogOutcome::Chosen, *fileAnswer};
            });
        previousDialogs = Dialog::setDialogRunner([this](Dialog::DialogTemplate& dialog) {
            dialogs.push_back(&dialog);
            // The callback may check and edit the dialog's items in place. What it returns to the
            // caller as accepted or cancelled is decided separately by the flag below.
            if (answer)
                answer(dialog);
            return decide;
        });
    }
    ~OutputWindowsTest() override {
        Platform::Ui::setFileDialogRunner(std::move(previousFiles));
        Dialog::setDialogRunner(std::move(previousDialogs));
        // The menu runner is cleared rather than restored, since no earlier one was kept when it
        // was set.
        Platform::Ui::Menu::setRunner({});
    }

    static std::u16string labelOf(Platform::Ui::FileDialogRow& row) {
        auto* label = row.widget().findChild<QLabel*>();
        return label ? label->text().toStdU16String() : u"(none)";
    }

    template <class Item> static Item& itemAt(Dialog::DialogTemplate& dialog, size_t index) {
        auto* item = dynamic_cast<Item*>(dialog.items.at(index).get());
        EXPECT_NE(item, nullptr) << "row " << index;
        return *item;
    }

    // Popup menus record their items ("*" marks the checked one) and choose the item with the text.
    void choosePopup(std::optional<std::u16string> text) {
        // The text is captured by value because the runner is used after this method has returned.
        // The list is walked to its end even after a match, so that the record holds the whole
        // menu. The result stays 0, for nothing chosen, when no text is given or none matches.
        Platform::Ui::Menu::setRunner([this, text](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            uint32_t chosen = 0;
            for (int i = 0; i < menu.itemCount(); ++i) {
                popupItems.push_back((menu.isCheckedAt(i) ? u"*" : u"") + menu.textAt(i));
                if (text && menu.textAt(i) == *text)
                    chosen = menu.idAt(i);
            }
            return chosen;
        });
    }

    // Also serves as the output host that other code finds for as long as the fixture lives.
    Window::OutputWindows windows;
    std::optional<SaveDialogSeen> seen;
    std::optional<std::u16string> fileAnswer;
    std::vector<Dialog::DialogTemplate*> dialogs;
    std::function<void(Dialog::DialogTemplate&)> answer;
    // True accepts a dialog and false cancels it, whatever the callback has written into the
    // items.
    bool decide = true;
    // Grows over all menus shown in a test, so it has to be cleared before a menu's items are
    // compared.
    std::vector<std::u16string> popupItems;
    Platform::Ui::FileDialogRunner previousFiles;
    Dialog::DialogRunner previousDialogs;
};

TEST_F(OutputWindowsTest, TheHostIsProvidedWhileItLives) {
    EXPECT_EQ(System::findService<OutputHost>(), &windows);
}

TEST_F(OutputWindowsTest, TheSaveDialogIsTitledAndFilteredByTheWriterWithItsRowOnlyWithSettings) {
    struct Case {
        const char* name;
        uint32_t flag;
        OutputHost::SaveDialog dialog;
        std::optional<std::u16string> answer;
        bool overwritePrompt;
        std::vector<std::u16string> rowLabels; // before and after the settings button
    };
    // The rows vary the settings flag, the answer and the dialog options. With settings the label
    // goes from "640x480 / first" to "changed" alone, as the second label holds only the new
    // setting text. The other two writers have no settings, so they expect no row at all.
    const std::vector<Case> cases = {
        {"settings, chosen",
         Plugin::OutputPlugin::HasSettings,
         {},
         u"/tmp/a.tst",
         true,
         {u"640x480 / first", u"changed"}},
        {"no settings, cancelled", Plugin::OutputPlugin::WritesVideo, {}, std::nullopt, true, {}},
        {"numbered names: no extension nor prompt", 0, {false, false}, u"/tmp/b", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingWriter writer(c.flag);
        fileAnswer = c.answer;
        EXPECT_EQ(windows.askSavePath(writer, c.dialog), c.answer);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->request.kind, Platform::Ui::FileDialogKind::Save);
        EXPECT_EQ(seen->request.title, u"テスト出力");
        ASSERT_EQ(seen->request.filters.size(), 1u);
        EXPECT_EQ(seen->request.filters[0].description, u"Test (*.tst)");
        EXPECT_EQ(seen->request.overwritePrompt, c.overwritePrompt);
        // The hook is what adds the row, so it must be missing exactly where no labels are
        // expected.
        EXPECT_EQ(seen->request.hook != nullptr, !c.rowLabels.empty());
        EXPECT_EQ(seen->rowLabels, c.rowLabels);
        EXPECT_EQ(seen->buttonText, std::u16string(c.rowLabels.empty() ? u"" : u"設定"));
    }
}

TEST_F(OutputWindowsTest, RunModalDisablesTheMainWindowForTheBodyOnly) {
    // A window that is nothing but its enabled flag, enough to watch the lock being set and
    // lifted.
    struct Main : Window::LockableWindow {
        bool isEnabled() const override { return enabled; }
        void setEnabled(bool value) override { enabled = value; }
        void setForeground() override {}
        bool enabled = true;
    };
    struct Windows : Window::LockableWindows {
        Window::LockableWindow* mainWindow() override { return &main; }
        std::vector<Window::LockableWindow*> floatingFrames() override { return {}; }
        Main main;
        // Registers the windows so that the lock can find them. It is declared after the main
        // window, so it is withdrawn before that window is destroyed.
        System::Provider<Window::LockableWindows> provider{*this};
    } lockables;
    bool enabledInside = true;
    // Samples the flag inside the body, since by the time the call returns it has been set back.
    windows.runModal([&] { enabledInside = lockables.main.enabled; });
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(lockables.main.enabled);
}

TEST_F(OutputWindowsTest, PopupMenusGiveTheChosenItemOrNothing) {
    choosePopup(u"ファイル出力を中断");
    EXPECT_TRUE(windows.choosePopupItem(u"ファイル出力を中断"));
    choosePopup(std::nullopt);
    EXPECT_FALSE(windows.choosePopupItem(u"ファイル出力を中断"));

    // The two menus above have been recorded too and would otherwise stand in front of the radio
    // items.
    popupItems.clear();
    choosePopup(u"c");
    // The answer is a position in the given list and not a menu id: "c" is the third text, so 2.
    // The current choice, 1, is what puts the mark on "b".
    EXPECT_EQ(windows.chooseRadioItem({u"a", u"b", u"c"}, 1), 2);
    EXPECT_EQ(popupItems, (std::vector<std::u16string>{u"a", u"*b", u"c"}));
    choosePopup(std::nullopt);
    EXPECT_EQ(windows.chooseRadioItem({u"a", u"b"}, 0), std::nullopt);
}

TEST_F(OutputWindowsTest, TheIntegerDialogKeepsItsRangeAndGivesTheDecidedValue) {
    // Checks what the dialog was opened with and then writes 42, as a user typing into the field
    // would.
    answer = [](Dialog::DialogTemplate& dialog) {
        auto& item = itemAt<Dialog::DialogItemInteger>(dialog, 0);
        EXPECT_EQ(dialog.title, u"JPEG");
        EXPECT_EQ(item.label, u"品質");
        EXPECT_EQ(item.value, 90);
        EXPECT_EQ(item.min, 1);
        EXPECT_EQ(item.max, 100);
        item.value = 42;
    };
    EXPECT_EQ(windows.askInteger(u"JPEG", u"品質", 90, 1, 100), 42);
    decide = false;
    // The callback still writes 42 here, but a cancelled dialog must not let the edited value
    // through.
    EXPECT_EQ(windows.askInteger(u"JPEG", u"品質", 90, 1, 100), std::nullopt);
}

TEST_F(OutputWindowsTest, TheImageSettingsDialogShowsAndGivesTransparencyAndQuality) {
    struct Case {
        OutputHost::ImageSettings current;
        int shownIndex;
        int chosenIndex;
        int chosenQuality;
        int transparent;
    };
    // The list index and the transparency value are the same number, 0 for the first choice and 1
    // for the second. The first case opens at 1 with quality 90 and is changed to 0 and 55. The
    // second goes the other way and takes the quality to its upper limit of 100.
    for (const Case& c : std::vector<Case>{{{1, 90}, 1, 0, 55, 0}, {{0, 30}, 0, 1, 100, 1}}) {
        std::vector<std::u16string> choices;
        answer = [&](Dialog::DialogTemplate& dialog) {
            auto& list = itemAt<Dialog::DialogItemListBox>(dialog, 0);
            auto& quality = itemAt<Dialog::DialogItemInteger>(dialog, 1);
            choices = list.choices;
            EXPECT_EQ(list.index, c.shownIndex);
            EXPECT_EQ(quality.value, c.current.quality);
            EXPECT_EQ(quality.max, 100);
            list.index = c.chosenIndex;
            quality.value = c.chosenQuality;
        };
        const auto chosen = windows.askImageSettings(u"連番", c.current);
        EXPECT_EQ(choices, (std::vector<std::u16string>{u"なし", u"あり"}));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->transparent, c.transparent);
        EXPECT_EQ(chosen->quality, c.chosenQuality);
    }
    // The callback refers to variables of the loop above, which are gone by now, so it must be
    // removed before the next dialog.
    answer = nullptr;
    decide = false;
    EXPECT_EQ(windows.askImageSettings(u"連番", {}), std::nullopt);
}

TEST_F(OutputWindowsTest, TheListsDialogPreselectsEachListAndGivesEveryIndex) {
    std::vector<int> shown;
    answer = [&](Dialog::DialogTemplate& dialog) {
        for (size_t i = 0; i < dialog.items.size(); ++i)
            shown.push_back(itemAt<Dialog::DialogItemListBox>(dialog, i).index);
        // Only the second list is changed. The first must come back with its preselected index,
        // which makes the result 1 and 1.
        itemAt<Dialog::DialogItemListBox>(dialog, 1).index = 1;
    };
    // An index of -1 opens the list with nothing selected, and it reaches the dialog unchanged.
    const auto chosen = windows.chooseFromLists(
        u"AVI", {{u"Video", {u"RGB24bit", u"YUY2"}, 1}, {u"Audio", {u"PCM16bit", u"PCM(float)32bit"}, -1}});
    EXPECT_EQ(shown, (std::vector<int>{1, -1}));
    EXPECT_EQ(chosen, (std::vector<int>{1, 1}));
    // The callback edits a second list, and the dialog below has just one, so it has to be removed
    // first.
    answer = nullptr;
    decide = false;
    EXPECT_EQ(windows.chooseFromLists(u"AVI", {{u"Video", {u"RGB24bit"}, 0}}), std::nullopt);
}

std::string shippedOption(const std::string& name) {
    // Opened as binary so that the copy has the very bytes of the shipped file, without any line
    // ending conversion.
    std::ifstream file(std::string(ZELTO_OPTIONS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The item id of a writer in the File menu's export submenu, or 0.
uint32_t exportItem(const std::u16string& writer) {
    Window::WindowMenuManager& menus = Window::WindowService::instance()->menus();
    menus.initMenuPopup();
    for (const QAction* action :
         menus.windowMenu(Window::WindowMenuManager::File).menu().native().actions()) {
        // Looks for the export entry by its text and demands a submenu, because the writers are
        // listed inside it.
        if (!action->menu() || action->text() != QStringLiteral("ファイル出力"))
            continue;
        for (const QAction* item : action->menu()->actions()) {
            if (item->text() == QString::fromStdU16String(writer))
                return item->data().toUInt();
        }
    }
    return 0;
}

// What an export from the File menu of a started editor showed.
struct ExportSeen {
    std::u16string dialogTitle;
    std::u16string stripDuring;
    // The flags and the later strip text start with the opposite of what the test expects. A step
    // that was never reached therefore fails the test instead of passing by default.
    bool inputDuring = true;
    bool menuBarDuring = true;
    std::vector<std::u16string> boxes;
    std::vector<std::u16string> popups;
    std::u16string stripAfter = u"(unset)";
    bool inputAfter = false;
    bool balloon = false;
};

// The editor started with its shipped options in a data folder of its own; the export's questions are
// answered Cancel so that it runs to its end.
class EditorExport {
public:
    EditorExport() {
        TestSupport::ensureUiApplication();
        // The options must be in the install folder before the application starts, so they are
        // written here and not in the run.
        for (const char* name : {"system.conf", "effect.conf", "style.conf"})
            folders.install.writeFile(name, shippedOption(name));
        host.ui = &ui;
        // Lets the startup code run the loop of this object's adapter, the same one to which the
        // export is posted.
        host.runLoop = [this] { ui.loop().run(); };
        previousBoxes = Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& box) {
            seen.boxes.push_back(box.text);
            return Platform::Ui::MessageAnswer::Cancel;
        });
        previousFiles =
            Platform::Ui::setFileDialogRunner([this](const Platform::Ui::FileDialogRequest& request) {
                seen.dialogTitle = request.title;
                // The target is read when the dialog is asked for, so the test can set it after
                // construction, as long as it does so before the run.
                return Platform::Ui::FileDialogAnswer{Platform::Ui::FileDialogOutcome::Chosen, target};
            });
        Platform::Ui::Menu::setRunner([this](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            for (int i = 0; i < menu.itemCount(); ++i)
                seen.popups.push_back(menu.textAt(i));
            // Choosing nothing leaves the export running, so the menu is only recorded.
            return 0;
        });
    }
    ~EditorExport() {
        Platform::Ui::setMessageBoxRunner(std::move(previousBoxes));
        Platform::Ui::setFileDialogRunner(std::move(previousFiles));
        Platform::Ui::Menu::setRunner({});
    }

    // Starts the application and returns its exit code once the loop has ended. The export is
    // hooked in after a startup step but only posted there, so it begins when the loop is running
    // and not in the middle of the startup.
    int run(const std::u16string& writer) {
        host.after["StartupListeners"] = [this, writer] {
            ui.loop().post([this, writer] { start(writer); });
            return std::shared_ptr<void>();
        };
        return Window::runApplication(host);
    }

    ShellTest::DataFolders folders;
    std::u16string target;
    ExportSeen seen;

private:
    // Runs inside the loop, so nothing else posted to the loop can be handled between these steps
    // unless a call runs the loop itself. The command starts the export, the locked state is read
    // at once, and then three kinds of input try to interrupt it.
    void start(const std::u16string& writer) {
        Window::WindowService& window = *Window::WindowService::instance();
        const uint32_t id = exportItem(writer);
        // An id of 0 means that the writer was not found in the menu.
        EXPECT_NE(id, 0u);
        window.menus().runCommand(id);
        seen.stripDuring = window.messageStrip().message();
        seen.inputDuring = window.inputEnabled();
        seen.menuBarDuring = window.menus().bar().isEnabledAt(0);
        // The end comes through the loop, so the export is still on for the input below.
        Message escape;
        escape.kind = MessageKind::KeyDown;
        escape.key = Platform::Ui::Key::Escape;
        // The message goes straight to the window procedure, so it is handled before the next line
        // and no real keyboard or focus is needed.
        window.windowProc(window.mainWindow(), escape);
        Message rightUp;
        rightUp.kind = MessageKind::RButtonUp;
        window.windowProc(window.mainWindow(), rightUp);
        // While an export is on, closing asks first. The answer is Cancel, so the window stays and
        // the export goes on. It is the second of the two expected message boxes, after the one
        // for Escape.
        window.close();
        // The end of the export is found by asking again and again from the loop. Waiting for it
        // here would block the loop that has to deliver it.
        QObject::connect(&poll, &QTimer::timeout, [this] { finishWhenEnded(); });
        poll.start(1);
    }

    // Called on every tick of the timer and does nothing until the output service reports that the
    // export is over.
    void finishWhenEnded() {
        if (Plugin::OutputService::instance()->isOutputting())
            return;
        // Stopped first so that no further tick can read the state or close the window a second
        // time.
        poll.stop();
        Window::WindowService& window = *Window::WindowService::instance();
        seen.stripAfter = window.messageStrip().message();
        seen.inputAfter = window.inputEnabled();
        // Must be read before the window is closed, since quitting takes a shown icon away.
        seen.balloon = System::service<Window::NotifyIcon>().shown();
        // With no export left to protect, this close goes through, ends the loop and lets the run
        // return.
        window.close();
    }

    App::UiLoopAdapter ui;
    // Holds pointers and callbacks into this object, so the object has to stay in place until the
    // run has returned.
    Window::StartupHost host;
    QTimer poll;
    Platform::Ui::MessageBoxRunner previousBoxes;
    Platform::Ui::FileDialogRunner previousFiles;
};

TEST(OutputWindowsEditor, AnExportFromTheFileMenuShowsItsProgressLocksInputAndEndsWithTheBalloonForAvi) {
    struct Case {
        const char16_t* writer;
        const char* file;
        bool balloon;
    };
    // The two writers differ in the balloon: AVI output is expected to end with one and PNG output
    // without.
    for (const Case& c :
         {Case{u"AVIファイル出力", "out.avi", true}, Case{u"PNGファイル出力", "out.png", false}}) {
        SCOPED_TRACE(c.file);
        EditorExport editor;
        editor.target = editor.folders.home.wide(c.file);
        EXPECT_EQ(editor.run(c.writer), 0);
        const ExportSeen& seen = editor.seen;
        EXPECT_EQ(seen.dialogTitle, c.writer);
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix and leaves the progress after it open.
        EXPECT_EQ(seen.stripDuring.rfind(u"ファイル出力中 ", 0), 0u);
        EXPECT_FALSE(seen.inputDuring);
        EXPECT_FALSE(seen.menuBarDuring);
        // Escape and closing ask whether to abort; the right button offers the abort item.
        EXPECT_EQ(seen.boxes, (std::vector<std::u16string>{u"ファイル出力を中断しますか？",
                                                           u"ファイル出力を中断しますか？"}));
        // Exactly one entry is expected, because the button's release opens the menu once during
        // the export.
        EXPECT_EQ(seen.popups, std::vector<std::u16string>{u"ファイル出力を中断"});
        EXPECT_EQ(seen.stripAfter, u"");
        EXPECT_TRUE(seen.inputAfter);
        EXPECT_EQ(seen.balloon, c.balloon);
        std::error_code error;
        EXPECT_GT(std::filesystem::file_size(editor.folders.home.path() / c.file, error), 0u);
    }
}

} // namespace
