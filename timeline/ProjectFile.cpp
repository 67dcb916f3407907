/*
 * Saves and loads the project as an ini file and moves media paths along with a project that
 * changed its folder. Saving writes the header, then each scene with its layers and objects, then
 * the plugin values, numbering each kind of section without gaps because loading stops at the
 * first empty number. Loading goes in passes over scenes, layers, objects and plugins, and lays
 * out the layers once at the end. Group numbers are shared over the whole file in both directions.
 * The stored path read from the header is what updateEffectItemFilePath later compares with the
 * new one.
 */
#include "core/CaseFold.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "core/QuitRequest.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "media/ResourceBuffer.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/GroupNumberTable.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Edit {
namespace {

// Written to the header when saving; the loader does not look at it.
constexpr const char* kVersion = "2001801";
constexpr const char* kObjectPlace = "Edit::LayerObjectManager::loadObjectIniFile";

// Names are read and written exactly as they stand: other files hold them as plain text, where a
// backslash is no escape. A name holding a line break, which no line can hold, goes to "name" on one line
// for those readers and to this key escaped, and the escaped form wins when it is read back.
constexpr const char* kEscapedName = "name.escaped";

// The backslash is doubled as well, so that a typed backslash followed by the letter n stays
// distinct from a line break, which becomes those two characters.
std::u16string escapeName(std::u16string_view name) {
    std::u16string escaped;
    escaped.reserve(name.size());
    for (const char16_t c : name) {
        if (c == u'\\')
            escaped += u"\\\\";
        else if (c == u'\n')
            escaped += u"\\n";
        else if (c == u'\r')
            escaped += u"\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::u16string unescapeName(std::u16string_view text) {
    std::u16string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // At the last character `next` is 0, so a lone backslash at the end is kept as it is. A
        // backslash before any other letter, as in "a\b", also stays, because only the three pairs
        // escapeName writes are taken back.
        const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (text[i] == u'\\' && (next == u'\\' || next == u'n' || next == u'r')) {
            name += next == u'n' ? u'\n' : next == u'r' ? u'\r' : u'\\';
            // Skips the second half of the pair. Otherwise an escaped backslash followed by n
            // would be read a second time and give a line break.
            ++i;
        } else {
            name += text[i];
        }
    }
    return name;
}

// An empty name writes no key, and readName gives a missing key back as an empty name.
void writeName(System::IniFile::Save& out, const std::u16string& name) {
    if (name.empty())
        return;
    out.writeValue("name", std::u16string_view(oneLineName(name)));
    if (name.find_first_of(u"\r\n") != std::u16string::npos)
        out.writeValue(kEscapedName, std::u16string_view(escapeName(name)));
}

std::u16string readName(const System::IniFile::SectionRef& section) {
    const System::IniFile::VALUE& escaped = section.findValue(kEscapedName);
    if (!escaped.empty())
        return unescapeName(escaped.toString());
    return section.findValue("name").toStringOr(u"");
}

void writeInt(System::IniFile::Save& out, std::string_view key, int64_t value) {
    out.writeValue(key, std::string_view(std::to_string(value)));
}

void writeFloat(System::IniFile::Save& out, std::string_view key, float value) {
    out.writeValue(key, std::string_view(System::Number::formatFixed(value)));
}

// A grid list as written, where an empty value is an empty list; only a missing key takes the settings'
// list, so that every list the scene holds reads back as itself.
std::u16string gridText(const System::IniFile::SectionRef& section, std::string_view key,
                        const std::u16string& missing) {
    const auto found = section.section->find(key);
    return found == section.section->end() ? missing : System::toWideString(found->second.text);
}

// A section that does not exist looks the same as one without keys, which makes this the end test
// of the numbered loops.
bool isEmptySection(const System::IniFile::SectionRef& section) {
    return section.section->empty();
}

// A value that was read but is refused (a size that is not positive, a negative number). The loader
// skips the section it stands in and goes on; a key that is missing or unreadable still ends the load.
class Refused : public std::runtime_error {
public:
    // Keeps the message of the finished error, with its note on the key. The scene and layer
    // passes catch this type alone, while the object pass takes it along with the other
    // exceptions.
    explicit Refused(const std::runtime_error& error) : std::runtime_error(error) {}
};

// Does not return, which is why the readers below can end on a call to it without a return value.
[[noreturn]] void refuse(const System::IniFile::SectionRef& section, const char* place, const char* message,
                         std::string_view key) {
    throw Refused(System::Error::withNoteFormat(place, message, u"%s", section.getErrorNote(key).c_str()));
}

// A size or rate read from a scene section: refused when it is not positive.
int32_t readPositive(const System::IniFile::SectionRef& section, std::string_view key) {
    const int32_t read = section.getValue(key).toInt();
    if (read > 0)
        return read;
    refuse(section, "Edit::Scene::loadSceneSection", "invalid scene setting.", key);
}

// A side of the scene's frame: refused when it is not positive or larger than a picture can be.
int32_t readSide(const System::IniFile::SectionRef& section, std::string_view key) {
    const int32_t read = readPositive(section, key);
    if (read <= int32_t(Media::ResourceBuffer::maxSize))
        return read;
    refuse(section, "Edit::Scene::loadSceneSection", "invalid scene setting.", key);
}

// Only a missing value takes the default. One that is present but not positive is refused, not
// replaced.
int32_t readPositiveOr(const System::IniFile::SectionRef& section, std::string_view key, int32_t value) {
    if (section.findValue(key).empty())
        return value;
    return readPositive(section, key);
}

// A tempo that is no positive number has no beat to draw or snap to: it reads as the settings' tempo.
float readTempo(const System::IniFile::SectionRef& section, float settingsTempo) {
    constexpr const char* key = "display.tempo.bpm";
    const float read = section.findValue(key).toFloatOr(settingsTempo);
    // The comparison is false for a value that is not a number, and isfinite shuts out infinity. A
    // bad tempo is logged and replaced instead of refused, so it does not cost the scene its other
    // settings.
    if (read > 0 && std::isfinite(read))
        return read;
    System::Log::warn("Edit::Scene::loadSceneSection", u"invalid tempo replaced. %s",
                      section.findValue(key).getErrorNote().c_str());
    return settingsTempo;
}

int32_t readSceneId(const System::IniFile::SectionRef& section, const char* place) {
    // A missing key means scene 0, matching the writers of layers and objects, which leave the key
    // out for that id.
    const int32_t id = section.findValue("scene").toIntOr(0);
    if (id < 0)
        refuse(section, place, "invalid scene id.", "scene");
    return id;
}

// The layer key is required, unlike the scene key; numbers from 0 up to and including kMaxLayer
// pass.
int32_t readLayer(const System::IniFile::SectionRef& section, const char* place) {
    const int32_t layer = section.getValue("layer").toInt();
    if (layer < 0 || layer > LayerObjectManager::kMaxLayer)
        refuse(section, place, "invalid layer number.", "layer");
    return layer;
}

// Throws a plain error and not Refused. That is enough here, since the object pass counts any
// standard exception as one failed object.
[[noreturn]] void failFrameList(const System::IniFile::SectionRef& section, const char* message) {
    throw System::Error::withNoteFormat(kObjectPlace, message, u"%s", section.getErrorNote("frame").c_str());
}

int32_t parseFrame(const System::IniFile::SectionRef& section, std::string_view text) {
    const std::optional<int32_t> frame = System::Number::parseInt(text);
    if (!frame)
        failFrameList(section, "invalid frame number list.");
    return *frame;
}

void postError(const std::u16string& text) {
    if (EditDialogs* dialogs = System::findService<EditDialogs>())
        dialogs->postError(text);
}

// Asked once before the first path is moved; true when the user agrees (or nobody can be asked).
bool confirmRelink() {
    // With no dialog service the answer is yes, so the paths are then moved without a question.
    // The text is translated only while translation is enabled.
    EditDialogs* dialogs = System::findService<EditDialogs>();
    if (!dialogs)
        return true;
    const char16_t* question = u"プロジェクトファイルのパスが変更されています。"
                               u"\n\n以前のプロジェクトパスの配下の"
                               u"指定ファイルが存在しない場合は\n現在のプロジェ"
                               u"クトパスの配下に変更しますか？";
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (translator && Translate::isEnabled())
        question = translator->translate(Translate::Map::Message, question);
    return dialogs->confirmRelink(question);
}

// The ini reader takes a file it cannot read for an empty one, which must not load as an empty project;
// and a pipe or a device named as the project would hold the start until a writer came.
void requireReadable(const std::u16string& filePath) {
    std::u16string expanded = filePath;
    System::FileName::expand(expanded);
    // O_NONBLOCK lets the open of a pipe without a writer return at once. The file type is checked
    // before the first read, so only a regular file gets that far; a directory, which opens for
    // reading as well, is turned away there.
    const int fd = ::open(System::toUtf8String(expanded).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw System::Error::fromLastError("open", "Edit::Project::loadProjectFile");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw System::Error::withNoteFormat("Edit::Project::loadProjectFile", "not a project file.", u"%s",
                                            filePath.c_str());
    }
    // Opening can succeed where reading fails, so one byte is tried. An empty file gives a count
    // of 0 and passes here; holdsProject is what rejects it.
    char byte = 0;
    const ssize_t count = ::read(fd, &byte, 1);
    // close may overwrite errno, and the error thrown below is built from it, so the value of the
    // read is kept and put back.
    const int error = errno;
    ::close(fd);
    errno = error;
    if (count < 0)
        throw System::Error::fromLastError("read", "Edit::Project::loadProjectFile");
}

// Whether the ini reader found any section of a project: of a damaged or foreign file it reads nothing,
// and that must not load as an empty project.
bool holdsProject(const System::IniFile& file) {
    // A header section counts even without keys. When it is absent, the first section of any
    // numbered kind is enough, so a file that lost only its header still loads.
    if (!file.findSection("project").name->empty())
        return true;
    return !isEmptySection(file.findSection("scene", 0)) || !isEmptySection(file.findSection("layer", 0)) ||
           !isEmptySection(file.findSection("0")) || !isEmptySection(file.findSection("plugin", 0));
}

} // namespace

// ---- layer, scene, object and effect sections ----

void Layer::loadLayerSection(const System::IniFile::SectionRef& section) {
    // The layer number is not read here; the caller has already used it to pick the slot. Each key
    // may be missing and then gives an empty name or a cleared flag, just what saveLayerSection
    // leaves out.
    name = readName(section);
    lock = section.findValue("lock").toIntOr(0) != 0;
    hide = section.findValue("hide").toIntOr(0) != 0;
}

void Layer::saveLayerSection(System::IniFile::Save& out, int32_t sceneId) const {
    writeInt(out, "layer", index);
    if (sceneId != 0)
        writeInt(out, "scene", sceneId);
    writeName(out, name);
    if (lock)
        out.writeValue("lock", std::string_view("1"));
    if (hide)
        out.writeValue("hide", std::string_view("1"));
}

// Sizes and rates are the values that can be refused, so they come first and are stored together.
// The later keys have fallbacks: the view positions fall back to 0, the zoom to its present value
// and the grid and tempo to the settings' defaults.
void Scene::loadSceneSection(const System::IniFile::SectionRef& section) {
    // Every value is read before any is stored, so a refused section leaves the scene as it was.
    const int32_t newWidth = readSide(section, "video.width");
    const int32_t newHeight = readSide(section, "video.height");
    const int32_t newRate = readPositive(section, "video.rate");
    const int32_t newScale = readPositive(section, "video.scale");
    const int32_t newAudioRate = readPositiveOr(section, "audio.rate", 48000);
    const std::u16string newName = readName(section);
    width = newWidth;
    height = newHeight;
    videoRate = newRate;
    videoScale = newScale;
    audioRate = newAudioRate;
    name = newName;
    cursorFrame = section.findValue("cursor.frame").toIntOr(0);
    displayFrame = section.findValue("display.frame").toIntOr(0);
    displayLayer = section.findValue("display.layer").toIntOr(0);
    zoom.set(section.findValue("display.zoom").toIntOr(zoom.value));
    // Without a stored order a scene is placed by its id, so scene 3 gets order 3.
    displayOrder = section.findValue("display.order").toIntOr(id);
    cameraView.fromString(section.findValue("display.camera").text);
    const SceneDefaults defaults = SceneDefaults::current();
    loadGridSetting(gridX, gridText(section, "display.grid.x", defaults.gridX));
    loadGridSetting(gridY, gridText(section, "display.grid.y", defaults.gridY));
    gridWidth = section.findValue("display.grid.width").toIntOr(defaults.gridWidth);
    gridHeight = section.findValue("display.grid.height").toIntOr(defaults.gridHeight);
    gridStep = section.findValue("display.grid.step").toFloatOr(defaults.gridStep);
    gridRange = section.findValue("display.grid.range").toFloatOr(defaults.gridRange);
    tempoBeatPerMinute = readTempo(section, defaults.tempoBeatPerMinute);
    tempoBeatTime = section.findValue("display.tempo.beat").toIntOr(defaults.tempoBeatTime);
    tempoOffsetTime = section.findValue("display.tempo.offset").toFloatOr(defaults.tempoOffsetTime);
}

void Scene::saveSceneSection(System::IniFile::Save& out) const {
    // Written even for id 0, unlike in layer and object sections, because the loader requires this
    // key in a scene section.
    writeInt(out, "scene", id);
    writeName(out, name);
    writeInt(out, "video.width", width);
    writeInt(out, "video.height", height);
    writeInt(out, "video.rate", videoRate);
    writeInt(out, "video.scale", videoScale);
    writeInt(out, "audio.rate", audioRate);
    writeInt(out, "cursor.frame", cursorFrame);
    writeInt(out, "display.frame", displayFrame);
    writeInt(out, "display.layer", displayLayer);
    writeInt(out, "display.zoom", zoom.value);
    writeInt(out, "display.order", displayOrder);
    out.writeValue("display.camera", std::string_view(cameraView.toString()));
    out.writeValue("display.grid.x", saveGridSetting(gridX));
    out.writeValue("display.grid.y", saveGridSetting(gridY));
    writeInt(out, "display.grid.width", gridWidth);
    writeInt(out, "display.grid.height", gridHeight);
    writeFloat(out, "display.grid.step", gridStep);
    writeFloat(out, "display.grid.range", gridRange);
    writeFloat(out, "display.tempo.bpm", tempoBeatPerMinute);
    writeInt(out, "display.tempo.beat", tempoBeatTime);
    writeFloat(out, "display.tempo.offset", tempoOffsetTime);
}

// The defaults must match what saveObjectFlags leaves out: a missing "camera" reads as on and a
// missing "clipping" as off.
void Object::loadObjectFlags(const System::IniFile::SectionRef& section) {
    camera = section.findValue("camera").toIntOr(1) != 0;
    clipping = section.findValue("clipping").toIntOr(0) != 0;
}

void Object::saveObjectFlags(System::IniFile::Save& out) const {
    if (!camera)
        out.writeValue("camera", std::string_view("0"));
    if (clipping)
        out.writeValue("clipping", std::string_view("1"));
}

void Object::saveFrameList(System::IniFile::Save& out) const {
    // Section points are held as offsets from the start but written as absolute frames. Start 100,
    // offsets 20 and 50 and end 199 give "100,120,150,199"; without points the text is "100,199",
    // so there is at least one comma, which the loader demands.
    std::string text = std::to_string(start);
    for (const int32_t offset : sections) {
        text += ',';
        text += std::to_string(start + offset);
    }
    text += ',';
    text += std::to_string(end);
    out.writeValue("frame", std::string_view(text));
}

void Object::loadEffectIniFile(const System::IniFile& file, const std::string& section) {
    const Effect::EffectService* service = effectService ? effectService : Effect::EffectService::instance();
    // Reads name.0, name.1 and on until an empty section. A missing first effect is an error, so
    // the object is then dropped by the caller instead of standing in the scene without effects.
    for (int32_t e = 0;; ++e) {
        const System::IniFile::SectionRef effectSection = file.findSection(section, e);
        if (isEmptySection(effectSection)) {
            if (e == 0)
                throw System::Error::withNote("Edit::Object::loadEffectIniFile", "no effect defined.",
                                              section.c_str());
            return;
        }
        const std::u16string name = effectSection.getValue("effect.name").toString();
        if (!service)
            throw System::Error::withNote("Edit::Object::loadEffectIniFile",
                                          "singleton instance not created.");
        Effect::EffectDefine& define = service->findEffect(name);
        EffectManager::EffectHandle* effect = EffectManager::setEffectByDefine(*this, define);
        (*effect)->loadIniSectionParameter(effectSection);
        // Needs the section points to be in place already. For "100,120,150,199" there are two of
        // them, so the values are sized for three sections, whatever number the file held.
        EffectManager::resizeItemValues(**effect, sectionPointCount() + 1);
    }
}

// Each call of writeSection starts a new section, "7.0", "7.1" and so on for object 7. The
// object's own keys must therefore be written before this is called.
void Object::saveEffectSections(System::IniFile::Save& out, const std::string& section) const {
    for (size_t e = 0; e < effects.size(); ++e) {
        out.writeSection(section + '.' + std::to_string(e));
        effects[e]->saveIniSectionParameter(out);
    }
}

void LayerObjectManager::saveObjectSection(System::IniFile::Save& out, const Object& object,
                                           const std::string& section, int32_t sceneId, bool focus,
                                           GroupNumberTable& groups) {
    out.writeSection(section);
    writeInt(out, "layer", object.layer);
    if (sceneId != 0)
        writeInt(out, "scene", sceneId);
    if (focus)
        out.writeValue("focus", std::string_view("1"));
    object.saveFrameList(out);
    object.saveObjectFlags(out);
    // The table gives members of one group the same number. An object without a group writes no
    // key, and the loader reads a missing key or 0 as no group.
    if (object.getGroup())
        writeInt(out, "group", groups.numberOf(object.getGroup()));
    object.saveEffectSections(out, section);
}

// Checks the layer, range and overlap before anything is added to the scene, then fills the new
// object in a fixed order: flags, section points, group, effects. The range is entered in `taken`
// only after all of this worked.
ObjectHandle LayerObjectManager::loadObjectIniFile(Scene& scene, const System::IniFile& file,
                                                   const std::string& sectionName, GroupNumberTable& groups,
                                                   Occupancy& taken) {
    const System::IniFile::SectionRef section = file.findSection(sectionName);
    const int32_t layer = readLayer(section, kObjectPlace);
    // "start,point,...,end", read in place.
    const std::string_view frames = section.getValue("frame").text;
    // The first and last comma cut off start and end, and what lies between them is the list of
    // points. In "100,199" both are the same comma and there are no points.
    const size_t firstComma = frames.find(',');
    if (firstComma == std::string_view::npos)
        failFrameList(section, "not enough frame number list.");
    const size_t lastComma = frames.rfind(',');
    const int32_t start = parseFrame(section, frames.substr(0, firstComma));
    const int32_t end = parseFrame(section, frames.substr(lastComma + 1));
    // Frames count from 0; a negative start could never be shown and breaks the frame arithmetic.
    if (start < 0 || start > end)
        failFrameList(section, "invalid frame number list.");
    if (taken.meets(scene, layer, start, end))
        throw System::Error::withNoteFormat(kObjectPlace, "object overlaps another object.", u"%s",
                                            section.getErrorNote("frame").c_str());
    const ObjectHandle object = addObject(scene, layer, start, end);
    try {
        object->loadObjectFlags(section);
        int32_t previous = start;
        // `from` runs over the texts between the outer commas. In "100,120,150,199" these commas
        // are at 3 and 11, so it reads 120 at 4 and 150 at 8 and stops at 12. While `from` is not
        // past the last comma, the search for the next one succeeds.
        for (size_t from = firstComma + 1; from <= lastComma;) {
            const size_t comma = frames.find(',', from);
            const int32_t frame = parseFrame(section, frames.substr(from, comma - from));
            from = comma + 1;
            // Ascending as written: a point before the one read last would land elsewhere.
            if (frame <= previous || !object->canCreateSection(frame))
                failFrameList(section, "invalid frame number list.");
            // The object has no effects yet, so there are no values to split and none are passed.
            // The effects loaded below are sized to the finished points.
            object->createSection(frame, nullptr);
            previous = frame;
        }
        if (const int32_t group = section.findValue("group").toIntOr(0); group != 0)
            object->setGroup(groups.groupOf(group));
        object->loadEffectIniFile(file, sectionName);
    } catch (...) {
        // Takes the half-built object out of the scene and marks it with layer -1 before passing
        // the error on. The range is still free in `taken`, so a later section may claim it.
        removeObject(scene.getLayer(layer), object);
        object->layer = -1;
        throw;
    }
    taken.take(scene, layer, start, end);
    return object;
}

// ---- the project file ----

void Project::saveProjectFile(const std::u16string& filePath) const {
    System::IniFile::Save out(filePath);
    out.writeSection("project");
    out.writeValue("version", std::string_view(kVersion));
    // This is the path stored in the project, not the `filePath` being written to.
    out.writeValue("file", path);
    writeInt(out, "display.scene", currentSceneId);

    // One table serves all scenes, so a group number stands for the same group throughout the
    // file.
    GroupNumberTable groups;
    int64_t layerSection = 0;
    int64_t objectSection = 0;
    const std::vector<SceneHandle> list = getSceneList();
    for (size_t i = 0; i < list.size(); ++i) {
        const Scene& scene = *list[i];
        // The section number is the position in the scene list. The id stands inside the section
        // and is what layers and objects refer to.
        out.writeSection("scene." + std::to_string(i));
        scene.saveSceneSection(out);
        for (const auto& [j, held] : scene.layerSlots()) {
            if (j > scene.lastUsedLayer)
                break;
            const LayerSlot& slot = *held;
            const Layer& record = *slot.layer;
            // A layer with nothing set gets no section, since loading it would give the same plain
            // record.
            if (record.hide || record.lock || !record.name.empty()) {
                out.writeSection("layer." + std::to_string(layerSection++));
                record.saveLayerSection(out, scene.id);
            }
            for (const ObjectHandle& object : slot.objects) {
                // Leaves out objects still in the slot but no longer on this layer, such as
                // removed ones with layer -1 that wait for the next relayout.
                if (object->layer != j)
                    continue;
                LayerObjectManager::saveObjectSection(out, *object, std::to_string(objectSection++), scene.id,
                                                      object == scene.focusObject, groups);
            }
        }
    }

    int64_t pluginSection = 0;
    for (const auto& [plugin, values] : pluginSettings) {
        // Skipped before the counter advances, so a plugin without values leaves no gap in the
        // numbers.
        if (values.empty())
            continue;
        out.writeSection("plugin." + std::to_string(pluginSection++));
        out.writeValue("plugin.name", std::string_view(plugin));
        for (const auto& [key, value] : values) {
            // This key carries the plugin's name, so a setting of the same name must not be
            // written over it.
            if (key != "plugin.name")
                out.writeValue(key, std::string_view(value));
        }
    }
    // Reached only when no step above has thrown.
    out.commit();
}

void Project::loadProjectFile(const std::u16string& filePath) {
    // Both checks come before any member changes, so an unreadable or foreign file leaves the
    // project as it was.
    requireReadable(filePath);
    System::IniFile file;
    file.loadFile(filePath);
    if (!holdsProject(file))
        throw System::Error::withNoteFormat("Edit::Project::loadProjectFile", "not a project file.", u"%s",
                                            filePath.c_str());

    const System::IniFile::SectionRef header = file.findSection("project");
    path = header.findValue("file").toStringOr(u"");
    System::FileName::expand(path);
    // The scene to show is taken over as written, and a missing key means scene 0. Whether a scene
    // with that id exists is not checked at this point.
    currentSceneId = header.findValue("display.scene").toIntOr(0);

    for (int32_t i = 0;; ++i) {
        const System::IniFile::SectionRef section = file.findSection("scene", i);
        if (isEmptySection(section))
            break;
        try {
            // A missing id is no refusal and ends the whole load, while a negative one is caught
            // below. The id is checked before findOrCreateScene, so a refused number creates no
            // scene.
            const int32_t id = section.getValue("scene").toInt();
            if (id < 0)
                refuse(section, "Edit::Scene::loadSceneSection", "invalid scene id.", "scene");
            findOrCreateScene(id)->loadSceneSection(section);
        } catch (const Refused& failure) {
            // The scene keeps the values it had; the rest of the project still loads.
            postError(System::toWideString(failure.what()));
        }
    }

    for (int32_t j = 0;; ++j) {
        const System::IniFile::SectionRef section = file.findSection("layer", j);
        if (isEmptySection(section))
            break;
        try {
            // A layer may name a scene that had no section of its own; it is then created here.
            // The object pass does the same.
            const SceneHandle scene =
                findOrCreateScene(readSceneId(section, "Edit::Layer::loadLayerSection"));
            const int32_t layer = readLayer(section, "Edit::Layer::loadLayerSection");
            scene->reserveLayer(layer).layer->loadLayerSection(section);
        } catch (const Refused&) {
            // Already logged as an ERROR line; a layer section without a valid number is skipped.
        }
    }

    // Both tables live through the whole object pass. One joins objects with the same group
    // number, and the other finds overlaps with ranges already loaded.
    GroupNumberTable groups;
    LayerObjectManager::Occupancy taken;
    int64_t failures = 0;
    for (int64_t k = 0;; ++k) {
        const std::string name = std::to_string(k);
        const System::IniFile::SectionRef section = file.findSection(name);
        if (isEmptySection(section))
            break;
        // Tested once for each object, so a quit request can stop a long load. The throw stands
        // outside the try block, so the catch below cannot count it as a failed object.
        if (System::quitRequested())
            throw OpenStopped();
        try {
            const SceneHandle scene = findOrCreateScene(readSceneId(section, kObjectPlace));
            const ObjectHandle object =
                LayerObjectManager::loadObjectIniFile(*scene, file, name, groups, taken);
            // Set only after the object has loaded, so a failed one does not become the focus. If
            // several objects of a scene carry the mark, the last one wins.
            if (section.findValue("focus").toIntOr(0) != 0)
                scene->focusObject = object;
        } catch (const std::exception&) {
            // Unlike the two passes before, this one catches every standard exception, so a
            // missing key or an unknown frame list costs just this object. The failures are
            // counted and reported in one message at the end.
            ++failures;
        }
    }

    for (int32_t p = 0;; ++p) {
        const System::IniFile::SectionRef section = file.findSection("plugin", p);
        if (isEmptySection(section))
            break;
        // A section without a plugin name is passed over but does not end the loop, because only
        // an empty section does that.
        const std::string& plugin = section.findValue("plugin.name").text;
        if (plugin.empty())
            continue;
        // The values are merged into what the plugin already has: equal keys are overwritten and
        // others stay.
        std::map<std::string, std::string>& values = getPluginSetting(plugin);
        for (const auto& [key, value] : *section.section) {
            if (key != "plugin.name")
                values[key] = value.text;
        }
    }

    // Slots count as sorted by start only after a relayout, so it runs over all scenes once the
    // last object is in. That includes scenes created by a layer or object section alone.
    for (const auto& [id, scene] : scenes)
        scene->updateLayerObjects();
    if (failures > 0)
        postError(u"一部のオブジェクトの読み込みに失敗しました");
}

// Must run while `path` still holds the old location, since the old folder is taken from it;
// `path` itself is not changed here. With the old folder "/old/" and the new one "/new/", a
// missing "/old/img/x.png" becomes "/new/img/x.png".
void Project::updateEffectItemFilePath(const std::u16string& newPath) {
    const auto folderOf = [](const std::u16string& file) {
        // The closing slash makes the prefix end at a folder border. Without it "/a/pro" would
        // also match files under "/a/project".
        std::u16string folder = System::FileName::getDirectory(file) + u"/";
        System::FileName::expand(folder);
        return folder;
    };
    // Compared without regard to case or to which separator a path was written with.
    const auto fold = [](std::u16string text) {
        // Swaps one character for one, so the replacement of separators does not shift positions
        // in the path.
        std::replace(text.begin(), text.end(), u'\\', u'/');
        return System::toLowerText(text);
    };
    // Without a stored folder every absolute path would count as lying under it.
    if (System::FileName::getDirectory(path).empty())
        return;
    const std::u16string oldFolder = folderOf(path);
    const std::u16string newFolder = folderOf(newPath);
    const std::u16string oldFolderFolded = fold(oldFolder);
    bool asked = false;
    for (const auto& [id, scene] : scenes) {
        for (const auto& [j, slot] : scene->layerSlots()) {
            // The slots come in ascending layer order, so the walk can end at the first one past
            // the last used layer.
            if (j > scene->lastUsedLayer)
                break;
            for (const ObjectHandle& object : slot->objects) {
                for (const auto& effect : object->effects) {
                    for (Effect::EffectItem* item : effect->items()) {
                        const std::u16string* current = item->getFilePath();
                        // Items without a file path give null, and a path shorter than the old
                        // folder cannot lie under it.
                        if (!current || current->size() < oldFolder.size())
                            continue;
                        // Matched and replaced as one prefix without regard to case, so that a folder
                        // that differs only in case is moved as well.
                        if (fold(current->substr(0, oldFolder.size())) != oldFolderFolded)
                            continue;
                        std::error_code ignored;
                        // A file still found at its old place keeps its path. The overload with an
                        // error code does not throw, and a path that cannot be checked counts as
                        // missing.
                        if (std::filesystem::exists(System::toUtf8String(*current), ignored))
                            continue;
                        // The question comes up only when a first path really needs moving. A
                        // refusal returns before any item was changed, so the answer holds for all
                        // paths or for none.
                        if (!asked) {
                            asked = true;
                            if (!confirmRelink())
                                return;
                        }
                        // The cut uses the length of the unfolded folder, so the rest of the path
                        // keeps its own case and separators. Whether a file exists at the new
                        // place is not checked.
                        const std::u16string moved = newFolder + current->substr(oldFolder.size());
                        System::Log::info("Edit::Project::updateEffectItemFilePath",
                                          u"update file path [%s] -> [%s]", current->c_str(), moved.c_str());
                        item->setFilePath(moved);
                    }
                }
            }
        }
    }
}

} // namespace Edit
