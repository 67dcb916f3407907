#pragma once

#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "core/Provider.h"
#include "timeline/AliasFile.h"
#include "timeline/EditTargets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Edit {
struct FrameRate;
}

namespace Dialog {

// The settings of a new project, a new scene or the current scene.
class SceneDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    // Shows a row for each value given (null leaves it out) and writes them back when decided.
    bool show(std::u16string* name, int32_t* width, int32_t* height, Edit::FrameRate* frameRate,
              int32_t* samplingRate);
};

// A length in seconds and in frames, each following the other as it is typed; Enter decides.
class FrameLengthDialog : public DialogTemplate {
public:
    FrameLengthDialog(std::u16string title, int32_t rate, int32_t scale);

    // The seconds row, then the frames row holding the frames; both limited to the frame range.
    void build(int32_t frames, int32_t minFrames, int32_t maxFrames);
    bool procMessage(DialogWindow& window, int32_t id, int32_t code) override;
    // Rewrites the field that the user did not change from the one that he did.
    void syncLength();

    int32_t rate;
    int32_t scale;
    DialogItemInteger* framesItem = nullptr;
    DialogItemNumber* secondsItem = nullptr;
    std::u16string lastFrames;
    std::u16string lastSeconds;
};

// One line of text labelled "名前".
class InputStringDialog : public DialogTemplate {
public:
    InputStringDialog(std::u16string title, const std::u16string& text, bool required)
        : DialogTemplate(std::move(title)), item(addItemText(text, required)) {}
    DialogItemText* item;
};

class InputIntegerDialog : public DialogTemplate {
public:
    InputIntegerDialog(std::u16string title, const std::u16string& label, int32_t value, int32_t min,
                       int32_t max)
        : DialogTemplate(std::move(title)), item(addInteger(label, value, min, max)) {}
    DialogItemInteger* item;
};

class InputNumberDialog : public DialogTemplate {
public:
    InputNumberDialog(std::u16string title, const std::u16string& label, double value, double min, double max)
        : DialogTemplate(std::move(title)), item(addNumber(label, value, min, max)) {}
    DialogItemNumber* item;
};

// A required name without the characters that names cannot hold.
class InputNameDialog : public DialogTemplate {
public:
    InputNameDialog(std::u16string title, const std::u16string& label, const std::u16string& name)
        : DialogTemplate(std::move(title)), item(addNameText(label, name)) {}
    DialogItemNameText* item;
};

// A name and a label to file it under, chosen among the labels in use or typed.
class InputNameLabelDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    // The name and the label are read and, when decided, written.
    bool show(const std::u16string& nameLabel, std::u16string& name, std::u16string& label,
              const std::vector<std::u16string>& labelChoices);
};

// The name-and-label dialog of an alias, titled after what is saved.
class AliasDialog : public InputNameLabelDialog {
public:
    static constexpr char16_t kNameLabel[] = u"エイリアス名";

    explicit AliasDialog(const std::u16string& name);
};

// The length and number questions of the edit commands. Made by the window service for its lifetime.
// UI thread only.
class CommandDialogService : public Edit::CommandDialogs {
public:
    std::optional<int32_t> askFrameLength(const std::u16string& title, int32_t frames) override;
    std::optional<double> askNumber(const std::u16string& title, const std::u16string& row,
                                    double value) override;

private:
    System::Provider<Edit::CommandDialogs> provider_{*this};
};

// The name and label of a new alias, asked in the alias dialog; a refused answer's reason is shown before
// the dialog opens again. Made by the window service for its lifetime. UI thread only.
class AliasDialogService : public Edit::AliasFile::AliasDialog {
public:
    std::optional<Answer> askAlias(const std::u16string& title, const std::u16string& name,
                                   const std::vector<std::u16string>& labels,
                                   const std::u16string& problem) override;

private:
    System::Provider<Edit::AliasFile::AliasDialog> provider_{*this};
};

} // namespace Dialog
