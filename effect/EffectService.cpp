/*
 * Keeps one prototype per effect and movement name and hands out copies, look-ups, menu lists and
 * the effect that suits a file. Construction fills it in a fixed order: movements, the lookup that
 * number items use, effects, aliases, then presets and palettes. One counter numbers all
 * registrations, and the menu lists are sorted by order after filtering. Registration reports
 * failures in an error box and goes on, whereas the find methods throw for an unknown name;
 * createEffect returns an empty pointer instead.
 */
#include "effect/EffectService.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementBase.h"
#include "effect/Movements.h"

#include <cxxabi.h>
#include <exception>

namespace Effect {

namespace {

// Whether a media or usage byte v passes the menu filter f.
bool passesMediaFilter(uint8_t v, uint8_t f) {
    // A value of 3 stands for both 1 and 2, in the entry as in the filter: v = 3 passes f = 1, and
    // v = 1 passes f = 3, but v = 2 fails f = 1. The value 4 stands apart and matches only itself
    // or the open filter 0.
    if (f == 0 || v == f) {
        return true;
    }
    if ((v == 1 || v == 2) && f == 3) {
        return true;
    }
    return v == 3 && f != 4;
}

bool passesKindFilter(const EffectMenuDefine& define, uint8_t kind) {
    const uint8_t type = define.getType();
    // Kinds 200 and 201 are groups spanning several types; any other number except 0 must equal
    // the entry's type.
    switch (kind) {
    case 0:
        return true;
    case 200: {
        if (type == kKindInput || type == kKindControl || type == kObjectAlias) {
            return true;
        }
        // The cast gives null for an entry that is no EffectDefine, so a prototype is asked only
        // where there is one. An effect with a default input effect joins the input group although
        // its type is another.
        const auto* effect = dynamic_cast<const EffectDefine*>(&define);
        return effect && effect->prototype()->getDefaultInputEffect() != nullptr;
    }
    case 201:
        return type == kKindFilter || type == kEffectAlias;
    default:
        return type == kind;
    }
}

// Lower-case text after the last dot of the last path component.
std::u16string extensionOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"/\\");
    const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind(u'.');
    // A dot before the start of the last component belongs to a folder: "a.b/c" has no extension,
    // while "a.b/c.TXT" gives "txt".
    if (dot == std::u16string::npos || dot < start) {
        return {};
    }
    std::u16string extension = path.substr(dot + 1);
    // Only A to Z are folded, which is enough for comparing with the ASCII extensions used below.
    for (char16_t& c : extension) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return extension;
}

void showRegisterError(const char* firstLine, std::u16string_view name, const std::string& note) {
    // The converted strings are temporaries that live until the end of this whole expression, so
    // their c_str() pointers hold while format runs.
    showErrorBox(System::String::format(u"%s [%s]\n\n%s", System::toWideString(firstLine).c_str(),
                                        std::u16string(name).c_str(), System::toWideString(note).c_str()));
}

} // namespace

std::string className(const char* typeName) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to be released with free and not
    // delete. A text that is no mangled name sets a non-zero status and comes back as it was, as
    // with the literal that registerFilterPlugin passes.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(typeName, nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(typeName);
}

EffectService::EffectService(const Registration& registerBuiltinEffects) {
    // The maker returns the shared built-in instance rather than a new one. Capturing the loop
    // variable by reference works because registerMovement calls the maker before it returns.
    for (const std::shared_ptr<MovementBase>& movement : BuiltinMovements::instance().all()) {
        const MovementBase& instance = *movement;
        registerMovement(typeid(instance).name(), [&movement] { return movement; });
    }
    // These look-ups throw when a name is missing, so construction fails rather than leaving a
    // null pointer behind. The pointers stay good while the map grows, since each definition holds
    // its prototype through a shared pointer.
    defaultMovement_ = &findMovement(u"移動無し");
    timeControlMovement_ = &findMovement(u"直線移動(時間制御)");
    playRangeMovement_ = &findMovement(u"再生範囲");
    // Must come after the default movement is set and before effects are registered, whose number
    // items look up movements through this provider.
    movementProvider_.emplace(*this);
    if (registerBuiltinEffects) {
        registerBuiltinEffects(*this);
    }
    rebuildAliases();
    movementParams_.reload();
    palettes_.reloadPalette();
    // Set last, so that code running during the registrations above still sees false.
    initialised_ = true;
}

// Members go in reverse order of declaration: both providers are withdrawn before the maps and
// aliases they give access to are destroyed.
EffectService::~EffectService() = default;

EffectService* EffectService::instance() {
    return System::findService<EffectService>();
}

std::shared_ptr<EffectBase>
EffectService::registerEffect(const char* typeName,
                              const std::function<std::shared_ptr<EffectBase>()>& make) {
    std::shared_ptr<EffectBase> prototype;
    try {
        // The maker must return an object or throw; the result is used below without a null check.
        prototype = make();
    } catch (const std::exception& failure) {
        showRegisterError("Failed to register effect.", System::toWideString(className(typeName)),
                          failure.what());
        return {};
    }
    // The number is taken before the duplicate check, so a refused effect leaves a gap. Only the
    // rising order matters, not that the numbers are consecutive.
    const uint32_t order = counter_++;
    const std::u16string key(prototype->name());
    // The first registration of a name wins; the later prototype is dropped.
    if (effects_.contains(key)) {
        showRegisterError("Failed to register effect.", key, "Duplicate effects with the same key exist.");
        return {};
    }
    try {
        // The entry is in the map before its items are initialised, so a failure there has to take
        // it out again. If emplace itself threw, erase finds nothing and does no harm.
        effects_.emplace(key, std::make_unique<EffectDefine>(prototype, order));
        System::Log::info("Effect::EffectService::registerEffect", u"register effect [%s]", key.c_str());
        prototype->initializeItems();
    } catch (const std::exception& failure) {
        effects_.erase(key);
        showRegisterError("Failed to register effect.", System::toWideString(className(typeName)),
                          failure.what());
        return {};
    }
    return prototype;
}

void EffectService::registerFilterPlugin(const std::vector<FilterPluginMaker>& makers) {
    const std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    for (const FilterPluginMaker& maker : makers) {
        // Asked before the definition is made, whose menu settings bind to the document.
        const std::string section = "Effect." + System::toUtf8String(maker.name);
        const bool stored =
            settings && settings->sections().find(std::string_view(section)) != settings->sections().end();
        const std::shared_ptr<EffectBase> prototype =
            registerEffect("Plugin::FilterPluginEffect", maker.make);
        // A definition with stored settings keeps its label. Without a settings document nothing
        // counts as stored, and the plug-in's label or the default is set.
        if (!prototype || stored)
            continue;
        findEffect(prototype->name()).label = !maker.label.empty() ? maker.label
                                              : maker.input ? std::u16string(u"カスタムオブジェクト")
                                                            : std::u16string(u"加工");
    }
}

std::shared_ptr<const MovementBase>
EffectService::registerMovement(const char* typeName,
                                const std::function<std::shared_ptr<const MovementBase>()>& make) {
    std::shared_ptr<const MovementBase> prototype;
    try {
        prototype = make();
    } catch (const std::exception& failure) {
        showRegisterError("Failed to register movement.", System::toWideString(className(typeName)),
                          failure.what());
        return {};
    }
    // Shares the counter with effects and aliases, so its number tells the order of registration
    // across all three.
    const uint32_t order = counter_++;
    const std::u16string key(prototype->name());
    if (movements_.contains(key)) {
        showRegisterError("Failed to register movement.", key,
                          "Duplicate movements with the same key exist.");
        return {};
    }
    movements_.emplace(key, std::make_unique<MovementDefine>(prototype, order));
    System::Log::info("Effect::EffectService::registerMovement", u"register movement [%s]", key.c_str());
    return prototype;
}

// Returns a changeable definition from a const method: the map owns it through a pointer, so only
// the map itself is const here. The caller gets a reference that lasts as long as the entry.
EffectDefine& EffectService::findEffect(std::u16string_view name) const {
    const auto found = effects_.find(name);
    if (found == effects_.end()) {
        throw System::Error::withNoteFormat("Effect::EffectService::findEffect", "not found effect.", u"%s",
                                            std::u16string(name).c_str());
    }
    return *found->second;
}

// Every way of failing, be it no options, no section or no entry, gives the name back unchanged,
// so that the caller's look-up decides whether it exists.
std::u16string EffectService::mapOldName(std::u16string_view name) const {
    const System::IniFile* options = effectOptions();
    if (!options) {
        return std::u16string(name);
    }
    const auto section = options->sections().find(std::string_view("OldScript"));
    if (section == options->sections().end()) {
        return std::u16string(name);
    }
    const auto found = section->second.find(std::string_view(System::toUtf8String(name)));
    if (found == section->second.end()) {
        return std::u16string(name);
    }
    return System::toWideString(found->second.text);
}

EffectDefine& EffectService::findEffectByOldName(std::u16string_view name) const {
    const auto found = effects_.find(name);
    // A current name is taken before the table is asked, so an old-name entry cannot hide a
    // registered effect. After the mapping an unknown name throws, and the message then carries
    // the mapped name.
    if (found != effects_.end()) {
        return *found->second;
    }
    return findEffect(mapOldName(name));
}

EffectBase* EffectService::findPrototype(std::u16string_view name) const {
    const auto found = effects_.find(name);
    return found == effects_.end() ? nullptr : found->second->prototype().get();
}

std::shared_ptr<EffectBase> EffectService::createEffect(std::u16string_view name) const {
    EffectBase* prototype = findPrototype(name);
    if (!prototype) {
        return {};
    }
    // The copy is a separate instance linked to the registry's prototype by shareResource, which
    // has to follow the clone because it is called on the new object.
    std::shared_ptr<EffectBase> effect = prototype->clone();
    effect->shareResource(*prototype);
    return effect;
}

void EffectService::throwDefaultEffectNotFound(const char* typeName) {
    // Kept out of the getDefaultEffect template, so that the error code is not repeated for each
    // class.
    throw System::Error::withNote("Effect::EffectService::getDefaultEffect", "default effect not found",
                                  className(typeName).c_str());
}

MovementDefine& EffectService::findMovementDefine(std::u16string_view name) const {
    const auto found = movements_.find(name);
    if (found == movements_.end()) {
        throw System::Error::withNote("Effect::EffectService::findMovement", "not found movement.");
    }
    return *found->second;
}

const MovementBase& EffectService::findMovement(std::u16string_view name) const {
    return *findMovementDefine(name).prototype();
}

const MovementBase& EffectService::defaultMovement() const {
    return *defaultMovement_;
}

const EffectDefine& EffectService::getOutputEffect(const EffectDefine& input) const {
    switch (input.getMediaType()) {
    case kMediaBoth:
        return findEffect(u"映像再生");
    case kMediaVideo: {
        // The frame buffer is looked up without throwing: when it is not registered, a video input
        // simply gets the standard drawing effect. The output effects themselves must exist, or
        // findEffect throws.
        const EffectBase* frameBuffer = findPrototype(u"フレームバッファ");
        const bool isFrameBuffer = frameBuffer && frameBuffer->name() == input.getKey();
        return findEffect(isFrameBuffer ? u"基本出力" : u"標準描画");
    }
    case kMediaAudio:
        return findEffect(u"音声再生");
    default:
        throw System::Error::withNote("Effect::EffectService::getOutputEffect", "invalid input effect type.");
    }
}

std::vector<EffectMenuDefine*> EffectService::getEffectMenuList(uint8_t kind, uint8_t media,
                                                                uint8_t usage) const {
    std::vector<EffectMenuDefine*> list;
    // An alias reads its file for media and usage, so they are asked only when a filter needs them.
    const auto passes = [&](EffectMenuDefine& define) {
        return passesKindFilter(define, kind) &&
               (media == 0 || passesMediaFilter(define.getMediaType(), media)) &&
               (usage == 0 || passesMediaFilter(define.getUsage(), usage));
    };
    // The map's own order has no meaning for the menu; the sort at the end makes the order. The
    // list holds plain pointers to definitions the registry owns.
    for (const auto& [name, define] : effects_) {
        if (passes(*define)) {
            list.push_back(define.get());
        }
    }
    for (const std::unique_ptr<AliasDefine>& define : aliases_) {
        if (passes(*define)) {
            list.push_back(define.get());
        }
    }
    Menu::sortByOrder(list);
    return list;
}

void EffectService::registerAlias(std::u16string_view extension, uint8_t aliasType) {
    const std::u16string pattern = u"%Alias%/*." + std::u16string(extension);
    for (const System::File::FileEntry& entry : System::FileName::getFileList(pattern)) {
        // The file name without folder and without its last extension: a.b.object is the alias a.b.
        std::u16string name = entry.name.substr(entry.name.find_last_of(u"/\\") + 1);
        name = name.substr(0, name.rfind(u'.'));
        try {
            // Names are not checked for duplicates: x.object and x.effect both become an alias x,
            // told apart by their type. The counter moves on even when the definition throws.
            aliases_.push_back(
                std::make_unique<AliasDefine>(name, std::u16string(extension), aliasType, counter_++));
            System::Log::info("Effect::EffectService::registerAlias", u"register alias [%s]", name.c_str());
        } catch (const std::exception& failure) {
            showRegisterError("Failed to register alias.", name, failure.what());
        }
    }
}

void EffectService::rebuildAliases() {
    // The old definitions must be gone before new ones are made, because they store their menu
    // options when destroyed. The counter is not reset, so remade aliases are numbered after
    // everything registered before.
    aliases_.clear();
    registerAlias(u"object", kObjectAlias);
    registerAlias(u"effect", kEffectAlias);
}

void EffectService::setAliasLabel(std::u16string_view name, const std::u16string& label) {
    for (const std::unique_ptr<AliasDefine>& define : aliases_) {
        // The search stops at the first match. With x.object and x.effect both present, the object
        // alias gets the label, since rebuildAliases puts those first. An unknown name changes
        // nothing.
        if (define->getKey() == name) {
            define->label = label;
            return;
        }
    }
}

std::vector<const std::u16string*> EffectService::getEffectLabelList() const {
    // The zeros switch all three filters off, so the aliases are not asked for media or usage
    // here.
    return Menu::distinctLabels(getEffectMenuList(0, 0, 0));
}

std::vector<MovementDefine*>
EffectService::getMovementMenuList(const std::function<void(std::vector<MovementDefine*>&)>& callback) const {
    std::vector<MovementDefine*> list;
    for (const auto& [name, define] : movements_) {
        if (define->prototype()->options().inMenu) {
            list.push_back(define.get());
        }
    }
    if (callback) {
        // Runs on the filtered list before the sort, so entries the callback adds are put in order
        // with the rest.
        callback(list);
    }
    Menu::sortByOrder(list);
    return list;
}

bool EffectService::isSupportedFile(const std::u16string& path) const {
    const std::u16string extension = extensionOf(path);
    // Judged by extension alone, without opening the file. An svg or obj file is accepted here
    // even if createInputEffectForFile later finds no effect for it.
    if (extension == u"txt" || extension == u"svg" || extension == u"obj") {
        return true;
    }
    const MediaInput* input = System::findService<MediaInput>();
    return !extension.empty() && input && input->isMediaExtension(extension);
}

const char16_t* EffectService::createInputEffectForFile(const std::u16string& path) const {
    // The text returned belongs to the registered prototype, so the caller must not free it. It is
    // null when that effect is not registered.
    const auto nameOf = [this](std::u16string_view name) -> const char16_t* {
        const EffectBase* prototype = findPrototype(name);
        return prototype ? prototype->name() : nullptr;
    };
    const std::u16string extension = extensionOf(path);
    if (extension == u"txt") {
        return nameOf(u"テキスト");
    }
    const ShapeFiles* shapes = System::findService<ShapeFiles>();
    // An svg or obj file that the shape loader does not take is not given up: it goes on to the
    // media input below like any other file.
    if (extension == u"svg" && shapes && shapes->loadsAsSvg(path)) {
        return nameOf(u"図形");
    }
    if (extension == u"obj" && shapes && shapes->loadsAsModel(path)) {
        return nameOf(u"モデルファイル");
    }
    const MediaInput* input = System::findService<MediaInput>();
    MediaFileInfo info;
    if (!input || !input->openMediaFile(path, info)) {
        return nullptr;
    }
    const bool audio = (info.flags & MediaFileInfo::kHasAudio) != 0;
    // With neither video nor audio there is nothing to show, hence null.
    if ((info.flags & MediaFileInfo::kHasVideo) == 0) {
        return audio ? nameOf(u"音声ファイル") : nullptr;
    }
    // A single picture is no video. With sound beside it, as with 1 frame and audio, the file
    // counts as audio; without sound it is an image. From 2 frames on it is a video, with or
    // without sound.
    if (info.videoFrames < 2) {
        return nameOf(audio ? u"音声ファイル" : u"画像ファイル");
    }
    return nameOf(u"動画ファイル");
}

} // namespace Effect
