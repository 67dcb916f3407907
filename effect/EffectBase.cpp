/*
 * Supplies the default behaviour of an effect and moves its item values between the effect, a
 * settings section and another effect. An operation that a class leaves out either throws a
 * not-implemented error, mostly where a buffer or reference would have to be returned, or does
 * nothing and reports nothing. Saving and loading are two halves of one format: the name, the
 * flags that are on, then the items in list order, and the loader leans on that order to avoid
 * searching. Saving, loading and copying all walk the same item list, which the items join as they
 * are constructed.
 */
#include "effect/EffectBase.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string_view>

namespace Effect {
namespace {

// Effects are also made on render threads when scripts apply them, so the counter is atomic.
std::atomic<uint64_t> instanceCounter{0};

// The keys an effect writes before its items: the name, then the flags that are on.
constexpr std::string_view kNameKey = "effect.name";
// The order is shared with the flag array in saveIniSectionParameter and the isOn indices in
// loadIniSectionParameter. Reordering one without the others would swap flags between files and
// effects.
constexpr std::string_view kFlagKeys[] = {"effect.disable", "display.hide", "display.lock"};

bool isHeadKey(std::string_view key) {
    return key == kNameKey ||
           std::find(std::begin(kFlagKeys), std::end(kFlagKeys), key) != std::end(kFlagKeys);
}

// Whether key is the UTF-8 spelling of name, without converting the name. A name with a surrogate
// answers false and is left to the full conversion.
bool spellsName(std::string_view key, std::u16string_view name) {
    size_t at = 0;
    for (const char16_t c : name) {
        char bytes[3];
        size_t length = 0;
        if (c < 0x80) {
            bytes[length++] = static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form: U+00E9 gives 0xC3 0xA9.
            bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        } else {
            // Three-byte form: U+3042 gives 0xE3 0x81 0x82. This is the longest case, as
            // surrogates have already left, so three bytes of buffer are enough.
            bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        // Each earlier character matched in full, so at is never past the end of key and substr
        // cannot throw. A key that ends early yields a shorter piece, which compares unequal.
        if (key.substr(at, length) != std::string_view(bytes, length))
            return false;
        at += length;
    }
    // Refuses a key that merely begins with the name.
    return at == key.size();
}

} // namespace

// Ids start at 1, and relaxed order is enough because they only have to differ. The type word is
// split here and joined again by typeWord(): 0x0301 becomes kind 1 and media 3. The name and
// category pointers are kept, not their text, so both strings must outlive the effect.
EffectBase::EffectBase(const char16_t* name, uint16_t typeWord, uint8_t usage, const char16_t* category)
    : instanceId_(instanceCounter.fetch_add(1, std::memory_order_relaxed) + 1), name_(name),
      kind_(static_cast<uint8_t>(typeWord & 0xFF)), media_(static_cast<uint8_t>(typeWord >> 8)),
      usage_(usage), category_(category) {
}

Media::RenderBufferPtr EffectBase::inputVideo(Render::RenderObject&) {
    throwNotImplemented("Effect::EffectBase::inputVideo");
}

void EffectBase::preInputVideo(Render::RenderObject&) {
}

void EffectBase::outputVideo(Render::RenderObject&, Media::RenderBuffer&, Media::RenderBuffer*) {
    throwNotImplemented("Effect::EffectBase::outputVideo");
}

void EffectBase::drawAnchor(Render::RenderObject&, int32_t, int32_t) {
}

OutputView EffectBase::getOutputView(Render::RenderObject&) {
    throwNotImplemented("Effect::EffectBase::getOutputView");
}

Media::RenderBufferPtr EffectBase::filterVideo(Render::RenderObject&, Media::RenderBufferPtr) {
    throwNotImplemented("Effect::EffectBase::filterVideo");
}

void EffectBase::controlVideo(Render::RenderObject&) {
}

Media::AudioBufferPtr EffectBase::inputAudio(Render::RenderObject&) {
    throwNotImplemented("Effect::EffectBase::inputAudio");
}

void EffectBase::preInputAudio(Render::RenderObject&) {
}

void EffectBase::outputAudio(Render::RenderObject&, Media::AudioBuffer&, Media::AudioBufferPtr) {
    throwNotImplemented("Effect::EffectBase::outputAudio");
}

Media::AudioBufferPtr EffectBase::filterAudio(Render::RenderObject&, Media::AudioBufferPtr) {
    throwNotImplemented("Effect::EffectBase::filterAudio");
}

void EffectBase::controlAudio(Render::RenderObject&) {
}

const EffectDefine* EffectBase::getDefaultInputEffect() const {
    return nullptr;
}

std::u16string EffectBase::getDisplayName() const {
    return translateEffectName(name_);
}

int32_t EffectBase::getProperty(int32_t) const {
    return 0;
}

EffectItemLayerRange& EffectBase::getLayerRange() {
    throwNotImplemented("Effect::EffectBase::getLayerRange");
}

// No waveform by default. The base getWaveformPosition throws, so a class that offers a waveform
// needs its own version of both.
std::shared_ptr<Media::WaveformBuffer> EffectBase::getWaveform() const {
    return {};
}

float EffectBase::getWaveformPosition(Render::RenderObject&) const {
    throwNotImplemented("Effect::EffectBase::getWaveformPosition");
}

bool EffectBase::anchorEvent(Anchor::AnchorEventRecord&) {
    throwNotImplemented("Effect::EffectBase::anchorEvent");
}

bool EffectBase::handleEvent(EffectEventRecord&) {
    return false;
}

bool EffectBase::acceptFile(const EffectEventRecord&) {
    return false;
}

void EffectBase::initializeItems() {
}

void EffectBase::updateItemState() {
}

void EffectBase::refreshFileControl(Component::EffectSetting&) {
}

void EffectBase::createCommonResource() {
}

void EffectBase::shareResource(const EffectBase&) {
}

void EffectBase::saveIniSectionParameter(System::IniFile::Save& out) const {
    out.writeValue(kNameKey, std::u16string_view(name_));
    const bool flags[] = {disabled, folded, locked};
    for (size_t f = 0; f < std::size(kFlagKeys); ++f) {
        // A flag that is off leaves no line, which the loader reads back as off.
        if (flags[f])
            out.writeValue(kFlagKeys[f], std::string_view("1"));
    }
    for (const EffectItem* item : items_)
        out.writeValue(System::toUtf8String(item->name()), std::string_view(item->toString()));
}

void EffectBase::loadIniSectionParameter(const System::IniFile::SectionRef& section) {
    // The flags are found in one pass over the section instead of one search each.
    const System::IniFile::VALUE* flags[std::size(kFlagKeys)] = {};
    for (const auto& [key, value] : *section.section) {
        for (size_t f = 0; f < std::size(kFlagKeys); ++f) {
            if (key == kFlagKeys[f])
                flags[f] = &value;
        }
    }
    // A flag missing from the section counts as off, so loading also clears a flag that was set
    // before.
    const auto isOn = [&](size_t f) { return flags[f] && flags[f]->toIntOr(0) != 0; };
    disabled = isOn(0);
    folded = isOn(1);
    locked = isOn(2);
    // Items stand in the order they were saved, so the entry after the last one read is tried first
    // and only an item out of place is looked up by its converted name.
    const auto end = section.section->end();
    auto next = section.section->begin();
    // Moves past the name and flag lines, so that the first item is compared with the first item
    // entry.
    while (next != end && isHeadKey(next->first))
        ++next;
    for (EffectItem* item : items_) {
        const auto found = next != end && spellsName(next->first, item->name())
                               ? next
                               : section.section->find(System::toUtf8String(item->name()));
        // An absent item keeps its present value and next stays put. With items A, B, C and a
        // section holding A, C, the search for B fails, yet C still matches at once.
        if (found == end)
            continue;
        // Moved on before the value is read, so an item that throws does not cost the following
        // ones their place.
        next = std::next(found);
        try {
            item->fromString(found->second.text);
        } catch (const std::exception& e) {
            System::Log::warn("Effect::EffectBase::loadIniSectionParameter", "%s", e.what());
        }
    }
}

void EffectBase::setItemData(const EffectBase& source) {
    // Items pair up by position alone, so the counts are compared before the first one is
    // assigned, and a mismatch changes nothing.
    if (source.items_.size() != items_.size())
        throw System::Error::withNote("Effect::EffectBase::setItemData", "different number of items.");
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->assign(*source.items_[i]);
}

} // namespace Effect
