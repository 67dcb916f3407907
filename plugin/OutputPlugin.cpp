/*
 * Implements what the export writers share: their stored settings and the information row of the
 * save dialog. A writer is built with its fixed texts and flags, then bound once to an index and
 * an optional settings document, and later stores its settings back. The setting hooks do nothing
 * here and the dialog call throws, so a writer overrides just those it supports.
 */
#include "plugin/OutputPlugin.h"

#include "core/Error.h"
#include "core/Text.h"
#include "timeline/FrameRate.h"

#include <cassert>
#include <charconv>
#include <cmath>

namespace Plugin {

namespace {

// The shortest decimal text that reads back as the same double.
std::u16string shortestDecimal(double value) {
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out and
    // the error code goes unread.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return System::toWideString(std::string_view(text, size_t(end - text)));
}

// "[-]mm:ss.cc" of a span of frames.
std::u16string durationText(const ExportScene& scene, int32_t frames) {
    // Multiplying as double first avoids integer division: 75 frames at rate 30, scale 1 are 2.5
    // s, shown as "00:02.50".
    const double seconds = double(frames) * scene.scale / scene.rate;
    const double length = std::fabs(seconds);
    const auto whole = int64_t(length);
    // Minutes are not carried into hours, so 3661 s reads "61:01.00"; hundredths are cut off, not
    // rounded.
    return System::String::format(u"%s%02d:%02d.%02d", seconds < 0 ? u"-" : u"", int(whole / 60),
                                  int(whole % 60), int((length - double(whole)) * 100));
}

} // namespace

std::u16string translated(Translate::Map map, const char16_t* text) {
    const auto* service = Translate::TranslateService::instance();
    return service ? service->translate(map, text) : text;
}

std::u16string filterText(const char16_t* filter, size_t size) {
    // The size counts a final NUL, which is dropped here while the NULs inside stay; the test
    // keeps size 0 from wrapping around.
    return std::u16string(filter, size > 0 ? size - 1 : 0);
}

// The section is built from the member, as the parameter of the same name has already been moved
// from.
OutputPlugin::OutputPlugin(std::u16string name, std::u16string filter, std::u16string information,
                           uint32_t flag)
    : name(std::move(name)), filter(std::move(filter)), information(std::move(information)), flag(flag),
      section("Output." + System::toUtf8String(this->name)), config(section.c_str()) {
}

OutputPlugin::~OutputPlugin() = default;

void OutputPlugin::bindSettings(uint32_t index, const System::IniFile* document) {
    assert(!orderParameter);
    // The default is put in place before the document loads, so a stored order can replace it.
    orderParameter.emplace(config, "order", &order, int32_t(index));
    orderParameter->reset();
    if (!document)
        return;
    config.load(*document);
    loadSetting(*document);
}

void OutputPlugin::storeSettings(System::IniFile& document) const {
    config.save(document);
    saveSetting(document);
}

void OutputPlugin::loadSetting(const System::IniFile&) {
}

void OutputPlugin::saveSetting(System::IniFile&) const {
}

void OutputPlugin::showSetting(OutputHost&) {
    throw System::Error::withNote("Plugin::OutputPlugin::showSetting", "not implement.");
}

std::u16string OutputPlugin::getInfoText(const ExportScene& scene) const {
    if ((flag & (WritesVideo | WritesAudio)) == 0)
        return {};
    std::u16string text = System::String::format(u"%dx%d / ", int(scene.width), int(scene.height));
    if (flag & StillImage)
        return text;
    if (flag & WritesVideo)
        text += shortestDecimal(Edit::FrameRate{scene.rate, scene.scale}.getFps()) + u"fps / ";
    // 44100 Hz gives "44.1khz".
    if (flag & WritesAudio)
        text += shortestDecimal(scene.sampleRate / 1000.0) + u"khz / ";
    text += durationText(scene, ExportRange::of(scene).count);
    if (scene.hasSelection())
        text += u"(" + translated(Translate::Map::Dialog, u"選択範囲") + u")";
    return text + u" / ";
}

} // namespace Plugin
