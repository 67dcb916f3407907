#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Plugin {

class OutputPlugin;

// What the export asks of the windows above the plug-in host; the shell provides it
// (System::Provider), tests fake it. UI thread only.
class OutputHost {
public:
    // Input the main window receives while an export has it disabled.
    enum class Input { Close, Escape, RightClick };
    using InputHook = std::function<void(Input)>;

    struct SaveDialog {
        bool defaultExtension = true; // added to a name typed without one
        bool overwritePrompt = true;
    };

    virtual ~OutputHost() = default;

    // The save dialog titled with the writer's name, its filter and, when it has settings, its
    // information row; empty when the user cancels.
    virtual std::optional<std::u16string> askSavePath(OutputPlugin& writer, const SaveDialog& dialog) = 0;
    // Runs a message box inside the modal scope that disables the program's windows.
    virtual void runModal(const std::function<void()>& body) = 0;

    // The message strip: title, text and a fraction 0 to 1; an empty title and text clear it.
    virtual void setMessage(const std::u16string& title, const std::u16string& text, float fraction) = 0;
    // Disables the main window's input and greys the menu bar; the hook sees the input meanwhile.
    // An empty hook enables both again.
    virtual void setInputHook(InputHook hook) = 0;
    // A popup menu at the cursor with the one item; true when it was chosen.
    virtual bool choosePopupItem(const std::u16string& item) = 0;

    // The settings dialogs; empty when cancelled. A popup menu of radio items (the checked one marked)
    // gives the chosen index; the integer dialog stays within [minimum, maximum].
    virtual std::optional<int> chooseRadioItem(const std::vector<std::u16string>& items, int checked) = 0;
    virtual std::optional<int> askInteger(const std::u16string& title, const std::u16string& label, int value,
                                          int minimum, int maximum) = 0;
    struct ImageSettings {
        int transparent = 1;
        int quality = 90;
    };
    virtual std::optional<ImageSettings> askImageSettings(const std::u16string& title,
                                                          const ImageSettings& current) = 0;

    // A dialog of list boxes, each with its label, options and preselected index (-1 for none); the
    // chosen index of each list.
    struct ListChoice {
        std::u16string label;
        std::vector<std::u16string> options;
        int selected = -1;
    };
    virtual std::optional<std::vector<int>> chooseFromLists(const std::u16string& title,
                                                            const std::vector<ListChoice>& lists) = 0;

    virtual void showCompletionBalloon() = 0;
    // Plays a sound file without waiting; false when it cannot be played.
    virtual bool playSound(const std::u16string& path) = 0;
};

} // namespace Plugin
