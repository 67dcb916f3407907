// Commands of the driven editor for the plug-ins whose buffers are larger than they state (the padded
// reader and the keeping filter of tests/plugin/hostile): a scene that uses them, an export through the
// AVI writer, and what the plug-ins and their files gave.

#include "DrivenCommands.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectService.h"
#include "media/CacheBuffers.h"
#include "media/ImageBuffer.h"
#include "platform/ui/FileDialog.h"
#include "plugin/FilterPlugin.h"
#include "plugin/OutputService.h"
#include "render/InputService.h"
#include "timeline/EditCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <dlfcn.h>
#include <sstream>
#include <string>

namespace TestSupport {

namespace {

// Splits the arguments at blanks.
std::vector<std::string> words(const std::string& arguments) {
    std::istringstream in(arguments);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// An object of the effect on the layer playing the file, with the keeping filter when asked.
void placeObject(const char16_t* effect, int32_t layer, const std::string& path, bool filtered) {
    Edit::ObjectHandle made;
    Edit::EditCommand::createObject(effect, layer, 0,
                                    [&](const Edit::ObjectHandle& object, Edit::UpdateSection&) {
                                        for (Effect::EffectItem* item : object->effects.front()->items()) {
                                            if (item->getFilePath()) {
                                                item->setFilePath(System::toWideString(path));
                                                break;
                                            }
                                        }
                                        made = object;
                                    });
    if (made && filtered)
        Edit::EditCommand::setEffect(Effect::EffectService::instance()->findEffect(u"Keeping filter"), made,
                                     nullptr, false);
}

// The keeping filter's count of that name, read from its library in the plug-in folder.
int32_t filterCount(const char* name) {
    const std::string library =
        System::toUtf8String(System::FileName::expandToString(u"%Plugin%")) + "/keeping_filter.zef2";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    const auto* count = static_cast<const int32_t*>(dlsym(handle, name));
    dlclose(handle);
    return count ? *count : -1;
}

// Frame 5's first byte and block 1's first left sample of the file, through the input service; "none" for
// a file that does not open.
std::string readBack(const std::string& path) {
    auto* input = System::findService<Plugin::InputService>();
    const std::u16string file = System::toWideString(path);
    const auto video = input ? input->getInputFile(file, Plugin::InputService::kVideo) : nullptr;
    const auto audio = input ? input->getInputFile(file, Plugin::InputService::kAudio) : nullptr;
    if (!video || !audio)
        return "none";
    const auto image = video->readVideo(5);
    const auto block = audio->readAudio(1);
    if (!image || !block)
        return "unread";
    std::ostringstream text;
    text << int(image->row(image->height - 1)[0]) << " " << block->getChannel(0)[0];
    return text.str();
}

const DrivenCommands::Add commands[] = {
    // <folder>: movies of 64x48.pad and 40x30.pad and the sound of 64x48.pad with the keeping filter, and a
    // movie of 64x48.huge.
    {"plugin-buffers-scene",
     [](const std::string& folder) {
         placeObject(u"動画ファイル", 0, folder + "/64x48.pad", true);
         placeObject(u"動画ファイル", 1, folder + "/40x30.pad", true);
         placeObject(u"音声ファイル", 2, folder + "/64x48.pad", true);
         placeObject(u"動画ファイル", 3, folder + "/64x48.huge", false);
     }},
    // <file>: the scene through the AVI writer into the file; returns once the export has ended.
    {"plugin-buffers-export",
     [](const std::string& file) {
         const Platform::Ui::FileDialogRunner previous =
             Platform::Ui::setFileDialogRunner([&](const Platform::Ui::FileDialogRequest&) {
                 return Platform::Ui::FileDialogAnswer{Platform::Ui::FileDialogOutcome::Chosen,
                                                       System::toWideString(file)};
             });
         auto* output = Plugin::OutputService::instance();
         output->outputFile(0);
         while (output->isOutputting())
             QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
         Platform::Ui::setFileDialogRunner(previous);
     }},
    // "plugin-buffers video=<calls> audio=<calls> stale=<sizes> disabled=<filters>".
    {"plugin-buffers-report",
     [](const std::string&) {
         int disabled = 0;
         for (const auto& plugin : Plugin::FilterPluginService::instance()->plugins())
             disabled += plugin->faults().disabled() ? 1 : 0;
         writeDrivenLine("plugin-buffers video=" + std::to_string(filterCount("keeping_video_calls")) +
                         " audio=" + std::to_string(filterCount("keeping_audio_calls")) +
                         " stale=" + std::to_string(filterCount("keeping_stale_sizes")) +
                         " disabled=" + std::to_string(disabled));
     }},
    // <path>...: "plugin-buffers-read <byte> <sample>" for each file, or none when it does not open.
    {"plugin-buffers-read",
     [](const std::string& arguments) {
         for (const std::string& path : words(arguments))
             writeDrivenLine("plugin-buffers-read " + readBack(path));
     }},
};

} // namespace

} // namespace TestSupport
