/*
 * Writes video frames as PNG or JPEG pictures, either the one frame at the cursor or a numbered
 * file for each frame of the export range. The plugin classes run the dialogs, hold the settings
 * and copy them as an Encoding into a new output file object, whose save() later works without
 * asking anything. save() derives the pixel format from the encoding, takes a frame from the
 * source, encodes it under a temporary name and commits it. The numbered export settles its names
 * and the overwrite question before that object exists, so the names checked are the names
 * written.
 */
#include "plugin/ImageFileSave.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "platform/ui/MessageBox.h"
#include "plugin/OutputHost.h"
#include "plugin/SaveTarget.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace Plugin {

namespace {

using Translate::Map;

constexpr char16_t kCaption[] = u"Zelto Sablo2";
constexpr char16_t kWithAlpha[] = u"PNGファイル(透過付き)";
constexpr char16_t kWithoutAlpha[] = u"PNGファイル(透過無し)";
constexpr char16_t kQualityLabel[] = u"JPEG品質";

Platform::Ui::MessageAnswer askInModal(OutputHost& host, const char16_t* text,
                                       Platform::Ui::MessageButtons buttons) {
    // Starts as Cancel, so a modal run that ends without an answer counts as a refusal. The
    // callback writes to this local by reference and has to be finished when runModal returns.
    auto answer = Platform::Ui::MessageAnswer::Cancel;
    host.runModal([&] {
        answer = Platform::Ui::showMessageBox(
            {kCaption, translated(Map::Message, text), Platform::Ui::MessageIcon::Warning, buttons});
    });
    return answer;
}

std::u16string qualityText(int32_t quality) {
    return translated(Map::Dialog, kQualityLabel) + u":" + System::toWideString(std::to_string(quality));
}

// The error_code overload keeps a failed query from throwing; such a path counts as not existing.
bool fileExists(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(System::toUtf8String(path)), error);
}

// The picture of one frame, or an error naming the frame.
std::shared_ptr<Media::ImageBuffer> takeFrame(ExportSource& source, int32_t frame, uint32_t format,
                                              const char* place) {
    auto image = source.getVideoFrame(frame, format);
    if (!image)
        throw System::Error::withNote(place, "failed to get frame.",
                                      ("frame " + std::to_string(frame)).c_str());
    return image;
}

// The type is tested first, so a JPEG gets the format without alpha even when transparent is 1.
uint32_t pixelFormatOf(const ImageFileSaveFile::Encoding& encoding) {
    if (encoding.type == NumberedNames::Type::Png && encoding.transparent > 0)
        return Media::Dxgi::B8G8R8A8_UNORM;
    return Media::Dxgi::B8G8R8X8_UNORM;
}

// Written under a temporary name, so a failure leaves an older file of the name as it was.
void writeImage(const Media::ImageBuffer& image, const std::u16string& path,
                const ImageFileSaveFile::Encoding& encoding) {
    SaveTarget target(path);
    auto& images = Media::ImageService::Get();
    if (encoding.type == NumberedNames::Type::Jpeg) {
        images.saveToJpegFile(image, target.temporaryPath(), encoding.quality);
    } else {
        // The layout follows the format the image really has, not the transparent setting, so the
        // encoder is told the truth about the buffer. Pbgra32 means colours premultiplied by
        // alpha.
        const auto layout = image.format == Media::Dxgi::B8G8R8A8_UNORM ? Media::ImagePixelFormat::Pbgra32
                                                                        : Media::ImagePixelFormat::Bgr32;
        images.saveToFile(target.temporaryPath(), image.data.data(), image.width, image.height, image.pitch,
                          layout, Media::ImageContainer::Png, std::nullopt);
    }
    // Reached only when the encoder has returned without throwing.
    target.commit();
}

} // namespace

// Counts the divisions by ten: 250 becomes 25, then 2, which gives 3 digits.
int decimalDigits(int64_t count) {
    int digits = 1;
    for (; count >= 10; count /= 10)
        ++digits;
    return digits;
}

std::optional<NumberedNames> NumberedNames::of(const std::u16string& path, int32_t frameCount) {
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    const size_t slash = expanded.find_last_of(u'/');
    const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const size_t dot = expanded.find_last_of(u'.');
    // A dot in a folder name is no extension: in "/out.d/shot" the last dot is at 4 but the name
    // starts at 7, so the result is empty.
    if (dot == std::u16string::npos || dot < nameStart)
        return std::nullopt;
    NumberedNames names;
    names.extension = expanded.substr(dot + 1);
    // Only this copy is lowered for the comparison, so "shot.PNG" is accepted and its files still
    // end in ".PNG". "jpeg" is not accepted here.
    std::u16string lower = names.extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    if (lower == u"png") {
        names.type = Type::Png;
    } else if (lower == u"jpg") {
        names.type = Type::Jpeg;
    } else {
        return std::nullopt;
    }
    names.prefix = expanded.substr(0, dot);
    // The width comes from the count, not from the highest index: 10 frames are numbered 00 to 09,
    // and 100 frames 000 to 099.
    names.digits = decimalDigits(frameCount);
    return names;
}

// With prefix "/out/shot", 3 digits and extension "png", index 7 gives "/out/shot007.png". A
// number wider than digits is kept whole, and the size test also keeps the unsigned subtraction
// from wrapping.
std::u16string NumberedNames::name(int32_t index) const {
    std::u16string number = System::toWideString(std::to_string(index));
    if (int(number.size()) < digits)
        number.insert(0, size_t(digits) - number.size(), u'0');
    return prefix + number + u"." + extension;
}

PngFileSave::PngFileSave()
    : OutputPlugin(kName, filterText(kFilter, std::size(kFilter)), u"", kFlag), config(section.c_str()),
      transparentParameter(config, "transparent", &transparent, 1) {
}

std::shared_ptr<OutputFile> PngFileSave::createFile(OutputHost& host, const ExportScene& scene,
                                                    ExportSource& source) {
    auto path = host.askSavePath(*this, {});
    if (!path)
        return nullptr;
    // The type is PNG whatever extension the path has. The setting is copied, so changing it later
    // does not affect an export already created.
    return std::make_shared<ImageFileSaveFile>(
        std::move(*path), scene, source, ImageFileSaveFile::Encoding{NumberedNames::Type::Png, transparent});
}

// List positions run opposite to the setting: item 0 is transparent = 1 and item 1 is transparent
// = 0. No choice leaves the setting alone.
void PngFileSave::showSetting(OutputHost& host) {
    const auto chosen = host.chooseRadioItem(
        {translated(Map::Menu, kWithAlpha), translated(Map::Menu, kWithoutAlpha)}, transparent > 0 ? 0 : 1);
    if (chosen)
        transparent = *chosen == 0 ? 1 : 0;
}

std::u16string PngFileSave::getSettingText() const {
    return translated(Map::Menu, transparent > 0 ? kWithAlpha : kWithoutAlpha);
}

void PngFileSave::loadSetting(const System::IniFile& document) {
    config.load(document);
}

void PngFileSave::saveSetting(System::IniFile& document) const {
    config.save(document);
}

JpgFileSave::JpgFileSave()
    : OutputPlugin(kName, filterText(kFilter, std::size(kFilter)), u"", kFlag), config(section.c_str()),
      qualityParameter(config, "quality", &quality, 90) {
}

std::shared_ptr<OutputFile> JpgFileSave::createFile(OutputHost& host, const ExportScene& scene,
                                                    ExportSource& source) {
    auto path = host.askSavePath(*this, {});
    if (!path)
        return nullptr;
    // The 0 for transparent has no effect, since pixelFormatOf looks at it only for PNG.
    return std::make_shared<ImageFileSaveFile>(
        std::move(*path), scene, source, ImageFileSaveFile::Encoding{NumberedNames::Type::Jpeg, 0, quality});
}

void JpgFileSave::showSetting(OutputHost& host) {
    if (auto value = host.askInteger(name, translated(Map::Dialog, kQualityLabel), quality, 1, 100))
        quality = *value;
}

std::u16string JpgFileSave::getSettingText() const {
    return qualityText(quality);
}

void JpgFileSave::loadSetting(const System::IniFile& document) {
    config.load(document);
}

void JpgFileSave::saveSetting(System::IniFile& document) const {
    config.save(document);
}

SequentialFileSave::SequentialFileSave()
    : OutputPlugin(kName, filterText(kFilter, std::size(kFilter)), u"", kFlag), config(section.c_str()),
      transparentParameter(config, "transparent", &transparent, 1),
      qualityParameter(config, "quality", &quality, 90) {
}

std::shared_ptr<OutputFile> SequentialFileSave::createFile(OutputHost& host, const ExportScene& scene,
                                                           ExportSource& source) {
    // Taken once, so the digits, the overwrite check and the saved frames all rest on the same
    // count.
    const ExportRange range = ExportRange::of(scene);
    for (;;) {
        auto path = host.askSavePath(*this, {false, false});
        if (!path)
            return nullptr;
        auto names = NumberedNames::of(*path, range.count);
        if (!names) {
            askInModal(host, u"対応していないファイル拡張子です", Platform::Ui::MessageButtons::Ok);
            continue;
        }
        bool anyExists = false;
        // Stops at the first name that exists. An empty range checks nothing and therefore asks
        // nothing.
        for (int32_t i = 0; i < range.count && !anyExists; ++i)
            anyExists = fileExists(names->name(i));
        // The question appears only if a file was found; any answer but Ok goes back to the path
        // dialog.
        if (anyExists &&
            askInModal(host, u"同名のファイルが存在しています\n上書きしますか？",
                       Platform::Ui::MessageButtons::OkCancel) != Platform::Ui::MessageAnswer::Ok)
            continue;
        const ImageFileSaveFile::Encoding encoding{names->type, transparent, quality};
        // The names hold their own copy of the prefix, so moving the path away does not disturb
        // them.
        return std::make_shared<SequentialFileSaveFile>(std::move(*path), scene, source, range,
                                                        std::move(*names), encoding);
    }
}

void SequentialFileSave::showSetting(OutputHost& host) {
    // Both values change together, or neither does when no answer comes back.
    if (auto chosen = host.askImageSettings(name, {transparent, quality})) {
        transparent = chosen->transparent;
        quality = chosen->quality;
    }
}

// With untranslated texts, transparent 1 and quality 90 read "PNG透明色あり / JPEG品質:90".
std::u16string SequentialFileSave::getSettingText() const {
    return translated(Map::Dialog, u"PNG透明色") +
           translated(Map::Dialog, transparent > 0 ? u"あり" : u"なし") + u" / " + qualityText(quality);
}

void SequentialFileSave::loadSetting(const System::IniFile& document) {
    config.load(document);
}

void SequentialFileSave::saveSetting(System::IniFile& document) const {
    config.save(document);
}

ImageFileSaveFile::ImageFileSaveFile(std::u16string path, const ExportScene& scene, ExportSource& source,
                                     const Encoding& encoding)
    : OutputFile(std::move(path), scene, source, scene.cursorFrame, 1), encoding(encoding) {
}

// The final progress step comes only after the picture is committed; an exception from the source
// or the encoder skips it.
void ImageFileSaveFile::save() {
    setProgress(0, 1);
    const auto image =
        takeFrame(source, startFrame, pixelFormatOf(encoding), "Plugin::ImageFileSaveFile::save");
    writeImage(*image, savePath, encoding);
    setProgress(1, 1);
}

// In the initialisers the parameter hides the member of the same name, so names is moved from the
// parameter into the member.
SequentialFileSaveFile::SequentialFileSaveFile(std::u16string path, const ExportScene& scene,
                                               ExportSource& source, const ExportRange& range,
                                               NumberedNames names,
                                               const ImageFileSaveFile::Encoding& encoding)
    : OutputFile(std::move(path), scene, source, range.start, range.count), names(std::move(names)),
      encoding(encoding) {
}

void SequentialFileSaveFile::save() {
    // Without the clamp a negative count would wrap to a huge unsigned one, -1 becoming
    // 4294967295.
    const auto total = uint32_t(std::max(frameCount, 0));
    for (uint32_t i = 0; i < total; ++i) {
        // Looked at between pictures only, so an abort never cuts one short; the closing progress
        // report is then left out.
        if (isAborted())
            return;
        setProgress(i, total);
        const auto image = takeFrame(source, startFrame + int32_t(i), pixelFormatOf(encoding),
                                     "Plugin::SequentialFileSaveFile::save");
        // Files are numbered from the start of the range, not by timeline frame: with startFrame
        // 120, frame 120 goes to number 0 and frame 121 to number 1. createFile checked these same
        // indices.
        writeImage(*image, names.name(int32_t(i)), encoding);
    }
    setProgress(total, total);
}

} // namespace Plugin
