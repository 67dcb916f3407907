/*
 * Chooses the image file for a frame and fetches its picture from the video memory cache. With
 * numbered files on, the folder is scanned once for the numbers beside the chosen file, and
 * fileForFrame picks one of them for both preInputVideo and inputVideo. The scan result is shared
 * between threads under sequenceMutex_ and kept until handleEvent drops it, so a change of path or
 * of the numbered switch must go through forgetSequence. The event handler also rejects files that
 * no reader opens.
 */
#include "objects/ImageLoad.h"

#include "core/FileName.h"
#include "effect/MovementBase.h"
#include "media/RenderBuffer.h"
#include "objects/InputPicture.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderObject.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string_view>

namespace Effect {

namespace {

// A path split as "^(.+?)([0-9]+)(\.[^.]+)$" splits it: what comes before the number, the number's
// digits, and the extension with its dot.
struct NumberedName {
    std::u16string prefix;
    std::u16string digits;
    std::u16string suffix;
};

// Accepts ASCII digits only, which readNumber relies on when it narrows them.
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// For example "img/a012.png" gives "img/a", "012" and ".png". A path without a dot, or with
// nothing after its last dot, gives nothing.
std::optional<NumberedName> splitNumbered(const std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || dot + 1 == path.size())
        return std::nullopt;
    size_t begin = dot;
    // The prefix keeps at least one character.
    while (begin > 1 && isDigit(path[begin - 1]))
        --begin;
    // No digit stands directly before the dot, so the name carries no number.
    if (begin == dot)
        return std::nullopt;
    return NumberedName{path.substr(0, begin), path.substr(begin, dot - begin), path.substr(dot)};
}

// Null when the digits are out of the signed 32-bit range.
std::optional<int32_t> readNumber(const std::u16string& digits) {
    // from_chars does not read char16_t; the text holds ASCII digits only, so narrowing loses
    // nothing.
    const std::string text(digits.begin(), digits.end());
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast because converting a double
// outside the range of int32_t is undefined.
int32_t roundHalfAway(double value) {
    return static_cast<int32_t>(std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

const char16_t kUnsupportedFile[] = u"このファイルには対応していません";

} // namespace

// The result has no numbers when the path cannot be used as a sequence. With a05.png chosen beside
// a03.png and a07.png, the sequence runs from 5 to 7 and holds 5 and 7.
ImageLoad::Sequence ImageLoad::scanSequence(const std::u16string& path) {
    const std::optional<NumberedName> chosen = splitNumbered(path);
    if (!chosen)
        return {};
    const std::optional<int32_t> first = readNumber(chosen->digits);
    if (!first)
        return {};
    // The chosen number sets both ends but enters the map only if the listing below finds it.
    Sequence sequence{*first, *first, chosen->prefix, chosen->suffix, {}};
    std::u16string pattern = chosen->prefix + u"*" + chosen->suffix;
    System::FileName::expand(pattern);
    for (const System::File::FileEntry& entry : System::FileName::getFileList(pattern)) {
        const std::optional<NumberedName> listed = splitNumbered(entry.name);
        if (!listed)
            continue;
        const std::optional<int32_t> n = readNumber(listed->digits);
        // One unreadable number and the path is used as it is.
        if (!n)
            return {};
        // The sequence starts at the chosen file, so lower numbers are left out.
        if (*n < sequence.firstNumber)
            continue;
        sequence.lastNumber = std::max(sequence.lastNumber, *n);
        // The digits are kept as written, because 5 alone could not tell a5 from a05. If both
        // exist, the one listed later wins.
        sequence.numbers[*n] = listed->digits;
    }
    return sequence;
}

// The lock is held during the scan, so a second thread waits for the result and does not scan
// again. The returned pointer keeps a sequence alive even if forgetSequence drops it meanwhile.
std::shared_ptr<const ImageLoad::Sequence> ImageLoad::sequence() const {
    std::lock_guard lock(sequenceMutex_);
    // An empty sequence is stored as well, so a plain file is not looked at again for each frame.
    if (!sequence_)
        sequence_ = std::make_shared<const Sequence>(numbered.value ? scanSequence(file.path) : Sequence{});
    return sequence_;
}

void ImageLoad::forgetSequence() {
    std::lock_guard lock(sequenceMutex_);
    sequence_.reset();
}

std::u16string ImageLoad::fileForFrame(const Edit::ObjectFrame& render) const {
    const std::shared_ptr<const Sequence> found = sequence();
    if (found->numbers.empty())
        return file.path;
    // At its default "表示番号" follows the frame, so frame k of the object shows number k.
    const bool followsFrame =
        std::u16string_view(number.movement->name()) == u"移動無し" && number.valueAt(0) == 0;
    const int32_t wanted =
        followsFrame ? render.frame - render.objectFrames.start : roundHalfAway(number.getValue(render));
    // Frames before the first number show the first image and frames past the last show the last:
    // for 5 to 7, frames 0 to 5 all show 5.
    const int32_t n = std::clamp(wanted, found->firstNumber, found->lastNumber);
    // A gap shows the last image before it.
    auto present = found->numbers.upper_bound(n);
    // Nothing at or below n was listed, which can happen when the chosen file itself was not
    // found, so the path is used as it is.
    if (present == found->numbers.begin())
        return file.path;
    // upper_bound gives the first number above n, so one step back is the largest not above it:
    // with 5 and 7 present, 6 gives 5.
    --present;
    return found->prefix + present->second + found->suffix;
}

Media::RenderBufferPtr ImageLoad::inputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    if (file.path.empty() || !caches)
        return nullptr;
    const std::u16string path = fileForFrame(render);
    Media::RenderBufferPtr picture = caches->vramCache().getFrame(path);
    // The size is passed on only for a picture that was loaded; a miss returns null.
    if (picture)
        keepFileSize(render, path, picture->width, picture->height);
    return picture;
}

void ImageLoad::preInputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    if (file.path.empty() || !caches)
        return;
    // Uses the same choice of file as inputVideo, so the preloaded picture is the one asked for at
    // that frame.
    caches->vramCache().preloadResource(fileForFrame(render));
}

std::u16string ImageLoad::getDisplayName() const {
    return file.path.empty() ? EffectBase::getDisplayName() : System::FileName::getName(file.path);
}

// Falls back to the bare path when there is no input service or the file cannot be opened.
std::u16string ImageLoad::toolTipText() const {
    if (file.path.empty())
        return {};
    auto* input = System::findService<Plugin::InputService>();
    const std::shared_ptr<Plugin::InputFile> opened =
        input ? input->getInputFile(file.path, Plugin::InputService::kVideo) : nullptr;
    if (!opened)
        return file.path;
    const Plugin::MediaInfo& info = opened->mediaInfo();
    const std::string size = std::to_string(info.width) + " x " + std::to_string(info.height);
    return file.path + u"\nImage: " + std::u16string(size.begin(), size.end()) + u" \nPlugin: " +
           opened->readerName();
}

bool ImageLoad::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kItemChanged: {
        // Runs before the item is examined, so whichever edit arrives, the next render scans
        // afresh.
        forgetSequence();
        // The number row is visible only while this switch is on, so the setting view has to be
        // rebuilt. The scope may be null, in which case nothing is refreshed.
        if (record.item == &numbered) {
            if (record.scope) {
                record.scope->rebuildSetting = true;
                record.scope->refreshTextSetting = true;
                record.scope->refreshTimeSetting = true;
                record.scope->refreshColorSetting = true;
            }
            return true;
        }
        if (record.item != &file || file.path.empty())
            return false;
        auto* input = System::findService<Plugin::InputService>();
        if (input && input->getInputFile(file.path, Plugin::InputService::kVideo))
            return true;
        // Clearing the path makes inputVideo return null from now on. A missing input service ends
        // here too.
        file.path.clear();
        if (auto* dialogs = System::findService<Edit::EditDialogs>())
            dialogs->postError(kUnsupportedFile);
        return false;
    }
    case EffectEventRecord::kFileSet: {
        forgetSequence();
        // Expanded on a copy, which leaves the path in the record as it came.
        std::u16string path = record.path;
        System::FileName::expand(path);
        file.setFilePath(path);
        return true;
    }
    case EffectEventRecord::kToolTip: {
        if (file.path.empty())
            return false;
        if (auto* tip = System::findService<Edit::ToolTip>())
            tip->showToolTip(toolTipText());
        return true;
    }
    default:
        return false;
    }
}

bool ImageLoad::acceptFile(const EffectEventRecord& record) {
    // An index of 0 means that no filter matches the path.
    return System::FileName::findFilterIndex(file.filter, record.path) != 0;
}

} // namespace Effect
