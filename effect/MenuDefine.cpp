/*
 * Implements the menu entries of effects, alias files and movements. An effect entry answers from
 * its shared prototype, whose stored defaults make a round trip: saving writes the file and clears
 * the loaded mark, the next loadDefault() reads it back into the prototype, and deleting removes
 * the file and resets the prototype. An alias entry reads its file only when media or usage is
 * asked for. Commands that change the timeline go to a service looked up at the call, and its
 * absence raises an error.
 */
#include "effect/MenuDefine.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementBase.h"

#include <filesystem>

namespace Effect {

// The prototype must not be null. The base is initialised before prototype_, so its name and
// category are read before the pointer is moved away. A null category becomes an empty one.
EffectDefine::EffectDefine(std::shared_ptr<EffectBase> prototype, uint32_t order)
    : EffectMenuDefine("Effect", prototype->name(), order,
                       prototype->category() ? prototype->category() : u"", true),
      prototype_(std::move(prototype)) {
    prototype_->createCommonResource();
}

const char16_t* EffectDefine::getKey() const {
    return prototype_->name();
}

std::u16string EffectDefine::getName() const {
    return translateEffectName(prototype_->name());
}

uint8_t EffectDefine::getType() const {
    return prototype_->kind();
}

uint8_t EffectDefine::getMediaType() const {
    return prototype_->media();
}

uint8_t EffectDefine::getUsage() const {
    return prototype_->usage();
}

void EffectDefine::createObject(int32_t layer, int32_t frame) const {
    EditCommands* commands = System::findService<EditCommands>();
    if (!commands) {
        throw System::Error::withNote("Effect::EffectDefine::createObject", "not implement.");
    }
    commands->createObject(*this, layer, frame);
}

void EffectDefine::setEffect(const std::shared_ptr<Edit::Object>& object, EffectBase* target,
                             bool replace) const {
    EditCommands* commands = System::findService<EditCommands>();
    if (!commands) {
        throw System::Error::withNote("Effect::EffectDefine::setEffect", "not implement.");
    }
    commands->setEffect(*this, object, target, replace);
}

bool EffectDefine::isDefineOf(const EffectBase& effect) const {
    // Compares pointers, not characters: an effect belongs to this entry when it shares the
    // prototype's name string.
    return effect.name() == prototype_->name();
}

// Throws for an unusable name, so loadDefault() and deleteDefault() test the name first, while
// saveDefault() lets the exception reach its caller. An effect named Blur gives
// %Default%/Blur.effect before expansion.
std::u16string EffectDefine::getDefaultFilePath() const {
    // Script effect names come from user files; one must not reach outside %Default%.
    if (!System::File::isSafeFileName(prototype_->name())) {
        throw System::Error::withNoteFormat("Effect::EffectDefine::getDefaultFilePath", "invalid file name.",
                                            u"%s", prototype_->name());
    }
    std::u16string path = u"%Default%/" + std::u16string(prototype_->name()) + u".effect";
    System::FileName::expand(path);
    return path;
}

EffectBase& EffectDefine::loadDefault() const {
    if (defaultsLoaded) {
        return *prototype_;
    }
    // Set before the file is looked at, so a missing or failing file is not tried again at later
    // calls until saveDefault() clears the mark.
    defaultsLoaded = true;
    // A name that is no file name cannot have stored defaults; the effect is still made.
    if (!System::File::isSafeFileName(prototype_->name())) {
        return *prototype_;
    }
    const std::u16string path = getDefaultFilePath();
    // With an error code, exists() reports a failed check as false and does not throw; the
    // prototype then keeps the values it has.
    std::error_code ignored;
    if (!std::filesystem::exists(System::toUtf8String(path), ignored)) {
        return *prototype_;
    }
    loadDefaultFile(*prototype_, path);
    return *prototype_;
}

bool EffectDefine::saveDefault(const EffectBase& effect) {
    if (!isDefineOf(effect)) {
        return false;
    }
    // The saved effect may be another instance than the prototype, which is not changed here.
    // Clearing the mark makes the next loadDefault() bring the new values in.
    defaultsLoaded = false;
    System::IniFile::Save out(getDefaultFilePath());
    out.writeSection("Effect.0");
    effect.saveIniSectionParameter(out);
    out.commit();
    return true;
}

bool EffectDefine::deleteDefault(const EffectBase& effect) {
    if (!isDefineOf(effect)) {
        return false;
    }
    if (System::File::isSafeFileName(prototype_->name())) {
        std::error_code ignored;
        std::filesystem::remove(System::toUtf8String(getDefaultFilePath()), ignored);
    }
    // The prototype may already hold values read from the file, so removing the file alone would
    // leave them in use.
    resetToBuiltInValues(*prototype_);
    return true;
}

// The base key puts the extension first, so name Title with extension object gives object.Title,
// whereas the file is Title.object. Both strings are moved only after the base has used them.
AliasDefine::AliasDefine(std::u16string name, std::u16string extension, uint8_t aliasType, uint32_t order)
    : EffectMenuDefine("Effect", extension + u"." + name, order, u"", true), name_(std::move(name)),
      extension_(std::move(extension)), aliasType_(aliasType) {
}

uint8_t AliasDefine::getMediaType() const {
    // Zero marks media as not yet read, so an effect whose media is itself 0 has its file read
    // again at the next call.
    if (media_ == 0)
        readMedia();
    return media_;
}

uint8_t AliasDefine::getUsage() const {
    if (media_ == 0)
        readMedia();
    return usage_;
}

void AliasDefine::readMedia() const {
    const EffectService* service = EffectService::instance();
    if (!service)
        return;
    try {
        System::IniFile file;
        file.loadFile(getFilePath());
        const std::u16string name = file.findSection("Effect", 0).getValue("effect.name").toString();
        const EffectDefine& define = service->findEffect(name);
        // media_ is assigned last because it marks the read as done; an exception before that
        // leaves it at 0 and the next query tries again.
        usage_ = define.getUsage();
        media_ = define.getMediaType();
    } catch (const std::exception&) {
        // An object alias, a missing file or an unknown effect: asked again next time.
    }
}

void AliasDefine::createObject(int32_t layer, int32_t frame) const {
    AliasCommands* commands = System::findService<AliasCommands>();
    if (!commands)
        throw System::Error::withNote("Effect::AliasDefine::createObject", "not implement.");
    commands->loadObjectAlias(getFilePath(), layer, frame);
}

void AliasDefine::setEffect(const std::shared_ptr<Edit::Object>& object, EffectBase* target,
                            bool replace) const {
    AliasCommands* commands = System::findService<AliasCommands>();
    if (!commands)
        throw System::Error::withNote("Effect::AliasDefine::setEffect", "not implement.");
    commands->loadEffectAlias(object, getFilePath(), target, replace);
}

std::u16string AliasDefine::getFilePath() const {
    std::u16string path = u"%Alias%/" + name_ + u"." + extension_;
    System::FileName::expand(path);
    return path;
}

// The base reads the name before the pointer is moved into prototype_, so the prototype must not
// be null.
MovementDefine::MovementDefine(std::shared_ptr<const MovementBase> prototype, uint32_t order)
    : MenuDefineBase("Movement", prototype->name(), order, u"", true), prototype_(std::move(prototype)) {
}

const char16_t* MovementDefine::getKey() const {
    return prototype_->name();
}

std::u16string MovementDefine::getName() const {
    return translateEffectName(prototype_->name());
}

} // namespace Effect
