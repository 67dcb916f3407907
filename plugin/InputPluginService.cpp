/*
 * Keeps the registered readers sorted by priority and finds, by file extension, the one that opens
 * a media file. Registration fills the reader list, and updateExtTypeList then derives the
 * extension maps and dialog filters from it, so a later change of a priority or an extension list
 * shows only after another call. An open splits off the track prefix, looks the extension up in
 * the medium's map and asks the readers there in turn. lookup puts the cache in front of this and
 * turns errors into null, while openFile and mediaFormat work without the cache and let errors
 * through.
 */
#include "plugin/InputPluginService.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "plugin/AviFileReader.h"
#include "plugin/ImageFileReader.h"
#include "plugin/WaveFileReader.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>

namespace Plugin {

namespace {

// The highest track a prefix can name: the character '0' + 50, which is 'b'.
constexpr int32_t kMaxTrack = 50;

struct TrackPath {
    std::u16string file;
    int32_t track = 0;
};

// ":" and the character '0' + n before the path name track n.
TrackPath splitTrack(const std::u16string& path) {
    // A path without the prefix is taken whole as track 0. With it, ":2/a.avi" gives track 2 and
    // the file "/a.avi".
    if (path.empty() || path[0] != u':')
        return {path, 0};
    if (path.size() < 2)
        throw System::Error::withNoteFormat("Plugin::InputService::openFile", "invalid track index.", u"%s",
                                            path.c_str());
    // The subtraction is unsigned, so a character below '0' wraps to a huge number and the single
    // comparison below rejects both ends of the range.
    const uint32_t track = uint32_t(path[1]) - uint32_t(u'0');
    if (track > kMaxTrack)
        throw System::Error::withNoteFormat("Plugin::InputService::openFile", "invalid track index.", u"%s",
                                            path.c_str());
    return {path.substr(2), static_cast<int32_t>(track)};
}

std::runtime_error openError(const char* message, const std::u16string& path) {
    return System::Error::withNoteFormat("Plugin::InputService::openFile", message, u"%s", path.c_str());
}

// Title " (" patterns ")" NUL patterns NUL: one file-dialog pair.
std::u16string filterFor(std::u16string_view title, const InputPluginService::ExtensionMap& map) {
    // The map iterates in key order, so the patterns come out sorted: avi and wmv under
    // "VideoFile" give "VideoFile (*.avi;*.wmv)", NUL, "*.avi;*.wmv", NUL. An empty map still
    // gives a pair, with nothing between the parentheses.
    std::u16string patterns;
    for (const auto& entry : map) {
        if (!patterns.empty())
            patterns += u';';
        patterns += u"*." + entry.first;
    }
    std::u16string text(title);
    text += u" (" + patterns + u")";
    text += u'\0';
    text += patterns;
    text += u'\0';
    return text;
}

void addToMap(InputPluginService::ExtensionMap& map, const std::u16string& extension,
              const std::shared_ptr<InputPlugin>& reader, const char16_t* format) {
    map[extension].push_back(reader);
    System::Log::info("Plugin::InputService::updateExtTypeList", format, extension.c_str(),
                      reader->name().c_str());
}

} // namespace

InputPluginService::InputPluginService(System::IniFile& settings)
    : InputPluginService(settings, builtinReaders()) {
}

// cache_ is declared after fileHandleMax_ and its binding, so the limit is already set when the
// cache is sized from it. A negative limit counts as 0.
InputPluginService::InputPluginService(System::IniFile& settings, const std::vector<BuiltinReader>& builtins)
    : settings_(settings), cache_(static_cast<uint32_t>(std::max(fileHandleMax_, 0))) {
    for (const BuiltinReader& builtin : builtins)
        registerPlugin(builtin.className, builtin.make);
    // The provider is optional. Its readers come through registerPlugin too, so their default
    // priorities follow on from the built-in ones.
    if (auto* external = System::findService<ExternalInputReaders>())
        external->registerReaders(*this);
    updateExtTypeList();
}

InputPluginService::~InputPluginService() = default;

std::vector<InputPluginService::BuiltinReader> InputPluginService::builtinReaders() {
    return {
        {"Plugin::ImageFileReader", [] { return std::make_shared<ImageFileReader>(); }},
        {"Plugin::PlatformImageReader", [] { return std::make_shared<PlatformImageReader>(); }},
        {"Plugin::AviFileReader", [] { return std::make_shared<AviFileReader>(); }},
        {"Plugin::WaveFileReader", [] { return std::make_shared<WaveFileReader>(); }},
    };
}

void InputPluginService::registerPlugin(const char* className, const ReaderMaker& make) {
    try {
        std::shared_ptr<InputPlugin> reader = make();
        System::Log::info("Plugin::InputService::registerPlugin", u"register input plugin [%s]",
                          reader->name().c_str());
        // The reader joins the list only once its settings are bound. A maker that throws uses up
        // no default priority, but a bindSettings that throws does, as the counter has already
        // moved on.
        reader->bindSettings(settings_, registrations_++);
        readers_.push_back(std::move(reader));
    } catch (const std::exception& failure) {
        Effect::showErrorBox(System::String::format(u"failed to register input plugin. [%s]\n\n%s",
                                                    System::toWideString(className).c_str(),
                                                    System::toWideString(failure.what()).c_str()));
    }
}

void InputPluginService::updateExtTypeList() {
    video_.clear();
    audio_.clear();
    image_.clear();
    // Lower numbers come first, and readers of equal priority keep their present order. As the
    // maps are filled in this order, each extension's vector is also the order in which its
    // readers are tried.
    std::stable_sort(readers_.begin(), readers_.end(),
                     [](const auto& a, const auto& b) { return a->priority() < b->priority(); });
    for (const std::shared_ptr<InputPlugin>& reader : readers_) {
        for (const std::u16string& extension : reader->getExtList()) {
            // The flags are tested independently: a reader with both video and audio enters both
            // maps.
            if (reader->flags() & InputPlugin::kVideo)
                addToMap(video_, extension, reader, u"[Video] %s -> [%s]");
            if (reader->flags() & InputPlugin::kAudio)
                addToMap(audio_, extension, reader, u"[Audio] %s -> [%s]");
            if (reader->flags() & InputPlugin::kImage)
                addToMap(image_, extension, reader, u"[Image] %s -> [%s]");
        }
    }
    videoFilter_ = filterFor(u"VideoFile", video_);
    audioFilter_ = filterFor(u"AudioFile", audio_);
    imageFilter_ = filterFor(u"ImageFile", image_);
}

std::shared_ptr<InputFile> InputPluginService::openWithReaders(const std::u16string& file, int32_t track,
                                                               int32_t medium) const {
    // Any medium other than kVideo is looked up in the audio map.
    const ExtensionMap& map = medium == kVideo ? video_ : audio_;
    const auto entry = map.find(System::FileName::getExtension(file.c_str()));
    if (entry == map.end())
        return nullptr;
    // A null result passes the file on to the next reader, but an exception leaves the loop and
    // the remaining readers are not asked.
    for (const std::shared_ptr<InputPlugin>& reader : entry->second) {
        if (std::shared_ptr<InputFile> opened = reader->open(file, track)) {
            opened->recordReader(reader->name());
            return opened;
        }
    }
    return nullptr;
}

// The extension is checked before the file system is touched, and the messages carry the path as
// given, prefix included.
std::shared_ptr<InputFile> InputPluginService::openFile(const std::u16string& path, int32_t medium) const {
    const TrackPath target = splitTrack(path);
    System::Log::info("Plugin::InputService::openFile", u"open media file [%s]:%d", target.file.c_str(),
                      int(target.track));
    const ExtensionMap& map = medium == kVideo ? video_ : audio_;
    if (!map.contains(System::FileName::getExtension(target.file.c_str())))
        throw openError("not supported file.", path);
    // A reader plug-in opens the path itself: a pipe or a device would hold it, and whoever waits for it.
    struct stat info {};
    // When stat itself fails, as for a missing file, the check is passed over and the outcome is
    // left to the readers.
    if (::stat(System::toUtf8String(target.file).c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw openError("not a regular file.", path);
    std::shared_ptr<InputFile> opened = openWithReaders(target.file, target.track, medium);
    if (!opened)
        throw openError("can not open file.", path);
    // The extension only chose the map. A container listed for video may hold just sound, so the
    // opened file must confirm the medium.
    const uint32_t flags = opened->mediaInfo().flags;
    if (medium == kVideo && (flags & MediaInfo::kHasVideo) == 0)
        throw openError("file is no video.", path);
    if (medium == kAudio && (flags & MediaInfo::kHasAudio) == 0)
        throw openError("file is no audio.", path);
    return opened;
}

std::shared_ptr<InputFile> InputPluginService::lookup(const std::u16string& path, int32_t medium) const {
    if (path.empty())
        return nullptr;
    try {
        // The key is the full path with its prefix plus the medium, so two tracks of one file, or
        // its video and its audio, are separate entries.
        std::shared_ptr<InputFile> file = cache_.get({path, medium}, [&] { return openFile(path, medium); });
        // The medium's value serves directly as a mask on the media flags.
        return file && (file->mediaInfo().flags & uint32_t(medium)) != 0 ? file : nullptr;
    } catch (const std::exception&) {
        // The error's report has logged it.
        return nullptr;
    }
}

std::shared_ptr<InputFile> InputPluginService::getInputFile(const std::u16string& path, int32_t medium) {
    return lookup(path, medium);
}

// Video is preferred: a file with both streams comes back as opened for video.
std::shared_ptr<InputFile> InputPluginService::getInputFileAny(const std::u16string& path) {
    if (std::shared_ptr<InputFile> video = lookup(path, kVideo))
        return video;
    return lookup(path, kAudio);
}

// Callers that still hold a shared pointer to a file keep it alive past this call.
void InputPluginService::closeAllFiles() {
    cache_.clear();
}

void InputPluginService::trimHandleCache(int32_t maximum) {
    // The member keeps the number as given, while the cache gets it clamped: -1 is stored as -1
    // and limits the cache to 0.
    fileHandleMax_ = maximum;
    cache_.setMaximum(static_cast<uint32_t>(std::max(maximum, 0)));
}

const std::u16string& InputPluginService::filterText(Effect::MediaKind kind) const {
    switch (kind) {
    case Effect::MediaKind::Movie:
        return videoFilter_;
    case Effect::MediaKind::Audio:
        return audioFilter_;
    case Effect::MediaKind::Image:
        return imageFilter_;
    }
    // Reached only for a value outside the enumerators, which is given the video filter.
    return videoFilter_;
}

bool InputPluginService::isMediaExtension(std::u16string_view extension) const {
    // The map's lookup needs a string of its own type, hence the copy. The match is exact, with no
    // case folding here, and image extensions do not count.
    const std::u16string key(extension);
    return video_.contains(key) || audio_.contains(key);
}

bool InputPluginService::openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const {
    std::shared_ptr<InputFile> file = lookup(path, kVideo);
    if (!file)
        file = lookup(path, kAudio);
    // On failure info is left untouched.
    if (!file)
        return false;
    const MediaInfo& media = file->mediaInfo();
    // The service's flags are translated one by one into the caller's own flag constants.
    info.flags = 0;
    if (media.flags & MediaInfo::kHasVideo)
        info.flags |= Effect::MediaFileInfo::kHasVideo;
    if (media.flags & MediaInfo::kHasAudio)
        info.flags |= Effect::MediaFileInfo::kHasAudio;
    info.videoFrames = media.frameCount;
    return true;
}

// The pointer leads into a member string, so it holds only until updateExtTypeList rebuilds the
// filters. The string's own terminator supplies the last NUL of the dialog form.
const char16_t* InputPluginService::fileFilter(Effect::MediaKind kind) const {
    return filterText(kind).c_str();
}

std::optional<Edit::MediaFormat> InputPluginService::mediaFormat(const std::u16string& path) {
    const TrackPath target = splitTrack(path);
    for (const int32_t medium : {int32_t(kVideo), int32_t(kAudio)}) {
        // Unlike openFile, this gives null for an extension missing from the map, so the loop can
        // go on to audio. A bad track prefix or a reader's error still reaches the caller.
        const std::shared_ptr<InputFile> file = openWithReaders(target.file, target.track, medium);
        if (!file || (file->mediaInfo().flags & uint32_t(medium)) == 0)
            continue;
        const MediaInfo& info = file->mediaInfo();
        Edit::MediaFormat format;
        format.hasVideo = (info.flags & MediaInfo::kHasVideo) != 0;
        format.width = info.width;
        format.height = info.height;
        format.videoRate = info.videoRate;
        format.videoScale = info.videoScale;
        format.hasAudio = (info.flags & MediaInfo::kHasAudio) != 0;
        format.audioRate = info.sampleRate;
        return format;
    }
    return std::nullopt;
}

} // namespace Plugin
