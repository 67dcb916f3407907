// Commands of the driven editor for frames that never end (the looping filter and the holding module of
// tests/plugin/hostile) and media files that are no files:
//   cursor <frame>       the cursor moves there, as a click on the time gauge moves it
//   export-start <file>  an export of the scene through the AVI writer into the file; does not wait for it
//   export-abort         the question whether to abort the export, as Escape asks it
//   export-wait          "export ended" once the export has ended, "export running" when it did not in time
//   audio-object <file>  an audio file object of that file on the next free layer, as one edit

#include "DrivenCommands.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "platform/ui/FileDialog.h"
#include "plugin/OutputService.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace TestSupport {

namespace {

// Longer than an abort takes under the sanitizers, short enough that the driver's own wait is longer.
constexpr auto ExportTimeout = std::chrono::seconds(12);

Edit::EditService& edit() {
    return *Edit::EditService::instance();
}

void startExport(const std::string& file) {
    const Platform::Ui::FileDialogRunner previous =
        Platform::Ui::setFileDialogRunner([&](const Platform::Ui::FileDialogRequest&) {
            return Platform::Ui::FileDialogAnswer{Platform::Ui::FileDialogOutcome::Chosen,
                                                  System::toWideString(file)};
        });
    struct Restore {
        const Platform::Ui::FileDialogRunner& previous;
        ~Restore() { Platform::Ui::setFileDialogRunner(previous); }
    } restore{previous};
    Plugin::OutputService::instance()->outputFile(0);
}

void waitForExport() {
    auto* output = Plugin::OutputService::instance();
    const auto deadline = std::chrono::steady_clock::now() + ExportTimeout;
    while (output->isOutputting() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    writeDrivenLine(output->isOutputting() ? "export running" : "export ended");
}

void placeAudioObject(const std::string& file) {
    int32_t layer = 0;
    for (const auto& [index, slot] : edit().currentScene()->layerSlots()) {
        if (!slot->objects.empty())
            layer = std::max(layer, index + 1);
    }
    Edit::EditCommand::createObject(u"音声ファイル", layer, 0,
                                    [&](const Edit::ObjectHandle& object, Edit::UpdateSection&) {
                                        for (Effect::EffectItem* item : object->effects.front()->items()) {
                                            if (item->getFilePath()) {
                                                item->setFilePath(System::toWideString(file));
                                                return;
                                            }
                                        }
                                    });
}

const DrivenCommands::Add commands[] = {
    {"cursor", [](const std::string& frame) { edit().setCurrentFrame(std::atoi(frame.c_str())); }},
    {"export-start", startExport},
    {"export-abort", [](const std::string&) { Plugin::OutputService::instance()->askAbort(); }},
    {"export-wait", [](const std::string&) { waitForExport(); }},
    {"audio-object", placeAudioObject},
};

} // namespace

} // namespace TestSupport
