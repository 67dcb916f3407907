#pragma once

#include "core/Provider.h"
#include "platform/ui/Message.h"
#include "plugin/OutputHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Window {

// A sound file decoded to interleaved float stereo.
struct DecodedSound {
    uint32_t rate = 0;
    std::vector<float> frames; // left, right, left, right...
};

// A RIFF wave of 8- or 16-bit integer or 32-bit float samples, mono or stereo; empty for anything else.
std::optional<DecodedSound> decodeWave(const std::string& bytes);

// The input of a disabled main window that an export reacts to: closing, Escape and the right button's
// release; empty for the rest, which the window swallows.
std::optional<Plugin::OutputHost::Input> exportInput(const Platform::Ui::Message& message);

// What an export asks of the windows: the save dialog with the writer's row, the modal scope, the main
// window's message strip and input lock, popup menus, the writers' settings dialogs, the notify icon's
// balloon and the completion sound. Each reaches the service it needs when called. UI thread only.
class OutputWindows final : public Plugin::OutputHost {
public:
    OutputWindows() = default;
    OutputWindows(const OutputWindows&) = delete;
    OutputWindows& operator=(const OutputWindows&) = delete;

    std::optional<std::u16string> askSavePath(Plugin::OutputPlugin& writer,
                                              const SaveDialog& dialog) override;
    void runModal(const std::function<void()>& body) override;
    void setMessage(const std::u16string& title, const std::u16string& text, float fraction) override;
    void setInputHook(InputHook hook) override;
    bool choosePopupItem(const std::u16string& item) override;
    std::optional<int> chooseRadioItem(const std::vector<std::u16string>& items, int checked) override;
    std::optional<int> askInteger(const std::u16string& title, const std::u16string& label, int value,
                                  int minimum, int maximum) override;
    std::optional<ImageSettings> askImageSettings(const std::u16string& title,
                                                  const ImageSettings& current) override;
    std::optional<std::vector<int>> chooseFromLists(const std::u16string& title,
                                                    const std::vector<ListChoice>& lists) override;
    void showCompletionBalloon() override;
    bool playSound(const std::u16string& path) override;

private:
    System::Provider<Plugin::OutputHost> provider_{*this};
};

} // namespace Window
