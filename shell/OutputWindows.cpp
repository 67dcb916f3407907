/*
 * Answers an export's requests with dialogs, popup menus, the message strip, the tray balloon and
 * a completion sound. The questions block until the user has answered and return an empty result,
 * or false, when nothing was chosen. Services are looked up at call time, and a request whose
 * service is absent does nothing or reports failure. The completion sound is read whole, decoded
 * to stereo floats by walking the wave's chunks, and handed to the audio service as one block.
 */
#include "shell/OutputWindows.h"

#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/FileDialog.h"
#include "controls/InputDialogs.h"
#include "controls/WindowLock.h"
#include "controls/WindowMenu.h"
#include "core/Buffer.h"
#include "core/Text.h"
#include "media/XAudio2Service.h"
#include "platform/ui/Menu.h"
#include "plugin/OutputPlugin.h"
#include "plugin/OutputService.h"
#include "shell/NotifyIcon.h"
#include "shell/WindowService.h"
#include "timeline/EditService.h"

#include <QLabel>
#include <QString>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Window {

namespace {

using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using Plugin::OutputHost;

constexpr int kSettingButton = 1002;

// The save dialog's row under a writer with settings: what the export will be, and the "設定" button.
class WriterRow final : public Dialog::FileDialogTemplate {
public:
    // Keeps references to the writer and the host, so both must outlive the row; only the
    // information text is its own.
    WriterRow(Plugin::OutputPlugin& writer, OutputHost& host, std::u16string information)
        : writer_(writer), host_(host), information_(std::move(information)) {}

    void onInitDialog() override {
        row()->addLabel(information_ + writer_.getSettingText());
        row()->addButton(kSettingButton, Plugin::translated(Translate::Map::Dialog, u"設定"));
    }
    void onCommand(int id) override {
        if (id != kSettingButton)
            return;
        writer_.showSetting(host_);
        // Once changed, the row names the settings alone.
        if (auto* label = row()->widget().findChild<QLabel*>())
            label->setText(QString::fromStdU16String(writer_.getSettingText()));
    }

private:
    Plugin::OutputPlugin& writer_;
    OutputHost& host_;
    const std::u16string information_;
};

// Without an edit service the writer still gets a scene, a default one, to describe.
Plugin::ExportScene currentScene() {
    return Edit::EditService::instance() ? Plugin::currentEditScene() : Plugin::ExportScene{};
}

// Little-endian, up to four bytes: 44 AC gives 0xAC44, or 44100. The cast to uint8_t stops bytes
// from 0x80 up from being sign-extended. The caller checks that the range lies inside the bytes.
uint32_t readUnsigned(const std::string& bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

float sampleAt(const std::string& bytes, size_t at, uint32_t bits, bool isFloat) {
    if (isFloat) {
        float value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    // Eight-bit samples are unsigned around 128: 0 becomes -1.0, 128 becomes 0.0 and 255 about
    // 0.992.
    if (bits == 8)
        return (float(uint8_t(bytes[at])) - 128.0f) / 128.0f;
    // Wider integers are signed: the bytes 00 80 read as 0x8000, which is -32768 and becomes -1.0.
    return float(int16_t(uint16_t(readUnsigned(bytes, at, 2)))) / 32768.0f;
}

struct WaveFormat {
    uint32_t tag = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
};

// sampleAt() and the frame arithmetic in decodeWave() rely on this check: float means four bytes,
// anything else one or two, and the frame size can't be zero. A format added here needs its own
// branch in sampleAt().
bool supported(const WaveFormat& format) {
    if (format.channels < 1 || format.channels > 2 || format.rate == 0)
        return false;
    if (format.tag == 1)
        return format.bits == 8 || format.bits == 16;
    return format.tag == 3 && format.bits == 32;
}

// Empty when the file can't be opened; an empty file gives an empty string, which decodeWave()
// then rejects.
std::optional<std::string> readFile(const std::u16string& path) {
    std::ifstream file(std::filesystem::path(System::toUtf8String(path)), std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

std::optional<DecodedSound> decodeWave(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    std::optional<WaveFormat> format;
    // Steps from chunk to chunk, each an id, a size and a body. A 16-byte "fmt " chunk at 12 has
    // its body at 20, so the next chunk starts at 36. Unknown chunks are skipped, and a tail
    // shorter than a chunk header ends the walk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = readUnsigned(bytes, at + 4, 4);
        const size_t body = at + 8;
        // The loop condition keeps body within the bytes, so the subtraction can't wrap. A chunk
        // that claims more than is left rejects the whole file.
        if (size > bytes.size() - body)
            return std::nullopt;
        // The fields read here reach up to offset 16, hence the minimum size. A shorter chunk is
        // passed over like an unknown one, leaving the format unset.
        if (id == "fmt " && size >= 16) {
            format = WaveFormat{readUnsigned(bytes, body, 2), readUnsigned(bytes, body + 2, 2),
                                readUnsigned(bytes, body + 4, 4), readUnsigned(bytes, body + 14, 2)};
        } else if (id == "data") {
            // The format has to come before the samples, because the first data chunk settles the
            // result either way.
            if (!format || !supported(*format))
                return std::nullopt;
            // For 16-bit stereo a sample is 2 bytes and a frame 4, so 10 bytes of data give two
            // frames, or four floats, and the last 2 bytes are dropped.
            const size_t sampleSize = format->bits / 8, frameSize = sampleSize * format->channels;
            DecodedSound sound{format->rate, {}};
            sound.frames.reserve(size / frameSize * 2);
            for (size_t frame = body; frame + frameSize <= body + size; frame += frameSize) {
                const float left = sampleAt(bytes, frame, format->bits, format->tag == 3);
                // A mono sample goes to both sides, so the result is stereo whatever the source.
                const float right = format->channels == 2
                                        ? sampleAt(bytes, frame + sampleSize, format->bits, format->tag == 3)
                                        : left;
                sound.frames.push_back(left);
                sound.frames.push_back(right);
            }
            return sound;
        }
        // Chunks are padded to even sizes.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<OutputHost::Input> exportInput(const Message& message) {
    switch (message.kind) {
    case MessageKind::Close:
        return OutputHost::Input::Close;
    case MessageKind::KeyDown:
        if (message.key == Platform::Ui::Key::Escape)
            return OutputHost::Input::Escape;
        return std::nullopt;
    case MessageKind::RButtonUp:
        return OutputHost::Input::RightClick;
    default:
        return std::nullopt;
    }
}

std::optional<std::u16string> OutputWindows::askSavePath(Plugin::OutputPlugin& writer,
                                                         const SaveDialog& dialog) {
    // Stays empty for a writer without settings, and the dialog then gets a null row. Declared out
    // here so that the row outlives the dialog using it.
    std::optional<WriterRow> row;
    if (writer.flag & Plugin::OutputPlugin::HasSettings)
        row.emplace(writer, *this, writer.getInfoText(currentScene()));
    std::u16string path;
    if (!Dialog::showSaveFileDialog(path, writer.filter.c_str(), writer.name, row ? &*row : nullptr,
                                    dialog.defaultExtension,
                                    dialog.overwritePrompt ? Dialog::kOverwritePrompt : 0))
        return std::nullopt;
    return path;
}

void OutputWindows::runModal(const std::function<void()>& body) {
    // Held until body returns or throws.
    const WindowLock lock;
    body();
}

void OutputWindows::setMessage(const std::u16string& title, const std::u16string& text, float fraction) {
    auto* window = WindowService::instance();
    if (!window)
        return;
    // Clearing passes a null sub-text, because the strip puts a space before any sub-text, even an
    // empty one, and the message would then stay up with its wait cursor.
    if (title.empty() && text.empty())
        window->messageStrip().setMessage({}, nullptr, 0.0f);
    else
        window->messageStrip().setMessage(title, &text, fraction);
}

// A hook disables the main window and listens to its messages; an empty hook enables it again. An
// export that sets one must therefore end with an empty one.
void OutputWindows::setInputHook(InputHook hook) {
    auto* window = WindowService::instance();
    if (!window)
        return;
    if (!hook) {
        window->setInputEnabled(true, {});
        return;
    }
    // The hook never takes the record: the disabled window swallows the input after it.
    window->setInputEnabled(false,
                            [hook = std::move(hook)](Platform::Ui::TopWindow&, const Message& message) {
                                if (const auto input = exportInput(message))
                                    hook(*input);
                                return false;
                            });
}

bool OutputWindows::choosePopupItem(const std::u16string& item) {
    PopupMenu popup;
    bool chosen = false;
    // The handler writes to a local that is read right after show(), so this relies on handlers
    // running before show() returns.
    popup.menu().appendItem(popup.addHandler([&chosen] { chosen = true; }), item);
    popup.show();
    return chosen;
}

std::optional<int> OutputWindows::chooseRadioItem(const std::vector<std::u16string>& items, int checked) {
    PopupMenu popup;
    std::optional<int> chosen;
    // The index is captured by value, so an item reports its own position in items; a menu closed
    // without a choice leaves the result empty.
    for (size_t i = 0; i < items.size(); ++i)
        popup.menu().appendItem(popup.addHandler([&chosen, i] { chosen = int(i); }), items[i]);
    // A position outside the list, such as -1, marks no item. The sign is tested first because the
    // cast would turn a negative number into a huge one.
    if (checked >= 0 && size_t(checked) < items.size()) {
        popup.menu().setRadioAt(checked);
        popup.menu().setCheckedAt(checked, true);
    }
    popup.show();
    return chosen;
}

std::optional<int> OutputWindows::askInteger(const std::u16string& title, const std::u16string& label,
                                             int value, int minimum, int maximum) {
    Dialog::InputIntegerDialog dialog(title, label, value, minimum, maximum);
    // False gives an empty result rather than the starting value, so the caller can tell it from
    // an accepted but unchanged number.
    if (!dialog.create(0))
        return std::nullopt;
    return dialog.item->value;
}

std::optional<OutputHost::ImageSettings> OutputWindows::askImageSettings(const std::u16string& title,
                                                                         const ImageSettings& current) {
    Dialog::DialogTemplate dialog(title);
    // The setting is a number but the list has two entries: any positive value selects the second,
    // and the answer is 0 or 1, so 5 comes back as 1. The strings must be added in this order to
    // match the indices.
    Dialog::DialogItemListBox* transparent = dialog.addListBox(u"PNG透明色", current.transparent > 0 ? 1 : 0);
    transparent->addString(u"なし");
    transparent->addString(u"あり");
    Dialog::DialogItemInteger* quality = dialog.addInteger(u"JPEG品質", current.quality, 1, 100);
    if (!dialog.create(0))
        return std::nullopt;
    return ImageSettings{transparent->index > 0 ? 1 : 0, quality->value};
}

std::optional<std::vector<int>> OutputWindows::chooseFromLists(const std::u16string& title,
                                                               const std::vector<ListChoice>& lists) {
    Dialog::DialogTemplate dialog(title);
    std::vector<Dialog::DialogItemListBox*> boxes;
    // Boxes are kept in the order of lists, so the result has one index per list, at the same
    // position.
    for (const ListChoice& list : lists) {
        Dialog::DialogItemListBox* box = dialog.addListBox(list.label, list.selected);
        for (const std::u16string& option : list.options)
            box->addString(option);
        boxes.push_back(box);
    }
    if (!dialog.create(0))
        return std::nullopt;
    std::vector<int> chosen;
    for (const Dialog::DialogItemListBox* box : boxes)
        chosen.push_back(box->index);
    return chosen;
}

void OutputWindows::showCompletionBalloon() {
    if (auto* icon = System::findService<NotifyIcon>())
        icon->showBalloon();
}

bool OutputWindows::playSound(const std::u16string& path) {
    auto* audio = System::findService<Media::XAudio2Service>();
    if (!audio)
        return false;
    // Reading and decoding come before the audio service is touched, so a missing or unsupported
    // file leaves its player as it was.
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes)
        return false;
    const std::optional<DecodedSound> sound = decodeWave(*bytes);
    if (!sound || sound->frames.empty())
        return false;
    // An export keeps playback stopped, so the voice is free for the sound.
    try {
        // Old playback and its queued data go first, then a player is made at the file's own rate,
        // since the samples aren't resampled here.
        audio->stop();
        audio->clearBuffer();
        audio->createPlayer(sound->rate);
        if (!audio->hasPlayer())
            return false;
        // In bytes: a frame is two floats, or 8 bytes, so one second at 44100 takes 352800.
        const auto size = uint32_t(sound->frames.size() * sizeof(float));
        auto block = std::make_unique<System::AlignedBuffer>();
        block->allocMemory(size);
        std::memcpy(block->data(), sound->frames.data(), size);
        // Ownership of the block passes to the service, so the samples no longer depend on the
        // local decoded sound.
        audio->submitBuffer(std::move(block));
        audio->play();
    } catch (const std::runtime_error&) {
        // The failing step wrote its error; the caller reports the sound as not played.
        return false;
    }
    return true;
}

} // namespace Window
