/*
 * Turns filter plug-ins' tables into effects and runs their video and audio procedures. The
 * service builds one FilterPlugin for a table, which copies the table and its item declarations,
 * and hands out makers whose effects share that plug-in. For a call, an effect evaluates its
 * items, takes the plug-in's mutex, writes the values into the plug-in's own records and calls the
 * procedure with scene and object records. The callbacks get no context, so they find the picture
 * or sample block through a thread-local pointer to the call's state, and what they leave there
 * becomes the effect's result.
 */
#include "plugin/FilterPlugin.h"

#include "core/Error.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "media/AudioBuffer.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ResourceConvert.h"
#include "objects/InputMovieEffect.h"
#include "plugin/PluginFolder.h"
#include "plugin/PluginText.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>

namespace Plugin {

namespace {

constexpr char kRecord[] = "Plugin::FilterPlugin";
constexpr char kInitializePlace[] = "Plugin::FilterPlugin::initializeFilterPlugin";
// Limit for each side of a picture a plug-in sets; the largest one takes 16384 x 16384 x 4 bytes,
// which is 1 GiB.
constexpr int32_t kMaxSide = 16384;

// What the running call of a plug-in works on, for the callbacks, which get no context: set on the
// calling thread for the length of the call.
struct CallState {
    OBJECT_INFO* object = nullptr; // the plug-in's record of this call
    // The input before the call and the result after it; null in an input call until the plug-in
    // sets a picture.
    Media::RenderBufferPtr picture;
    // Null in an input call until the first sample callback that needs a block makes one.
    Media::AudioBufferPtr samples;
    // Samples per channel of a block made on demand; set for audio calls.
    uint32_t blockSize = 0;
};
thread_local CallState* running = nullptr;

// Makes the call the running one of this thread and puts back the one before when it ends.
class RunningCall {
public:
    explicit RunningCall(CallState& state) : outer(running) { running = &state; }
    ~RunningCall() { running = outer; }
    // A copy would put back the outer call a second time, at the wrong moment.
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    CallState* const outer;
};

// The call of this thread; null, with a WARN, for a callback outside one (a thread of the plug-in's own).
CallState* runningCall(const char* place) {
    if (!running)
        System::Log::warn(place, "called outside a filter call");
    return running;
}

// The callbacks run inside the plug-in's frames, which may have no unwind tables: an error leaves by
// the guard's jump and the guard around the plug-in's call reports it. On a thread of the plug-in's own
// (no guard open) it is logged and the callback does nothing.
template <class F> void hostCall(const char* place, F&& body) noexcept {
    Platform::Module::runCallback(body, [place](const std::exception_ptr& error) {
        System::Log::warn(place, "%s", Event::exceptionText(error).c_str());
    });
}

// Straight RGBA rows of the current picture; colour 0 where alpha is 0.
void getImageData(void* buffer) {
    constexpr const char* place = "Plugin::FilterPluginEffect::getImageData";
    hostCall(place, [&] {
        CallState* call = runningCall(place);
        if (!call || !call->picture)
            return;
        const auto image = call->picture->readImage(Media::Dxgi::R8G8B8A8_UNORM, true);
        const size_t rowBytes = size_t(image->width) * 4;
        // The plug-in's buffer is tightly packed, width * 4 bytes a row, while the image's rows
        // are found through row(), so the two are stepped separately. The buffer must hold the
        // picture as it is now, whose size an earlier setImageData in the same call may have
        // changed.
        auto* out = static_cast<uint8_t*>(buffer);
        // Whole pixels at a time, which the compiler vectorises: one with alpha 0 becomes four zero bytes.
        constexpr uint32_t alpha = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
        for (uint32_t y = 0; y < image->height; ++y) {
            const uint8_t* in = image->row(y);
            for (size_t x = 0; x < rowBytes; x += 4) {
                uint32_t pixel;
                std::memcpy(&pixel, in + x, 4);
                // On a little-endian machine the bytes 10 20 30 00 (hex) read as 0x00302010;
                // masked with 0xFF000000 that is 0, so the pixel is cleared. With a last byte of
                // 01 the mask leaves 0x01000000 and the pixel stays as it is.
                pixel = (pixel & alpha) ? pixel : 0;
                std::memcpy(out + x, &pixel, 4);
            }
            out += rowBytes;
        }
    });
}

void setImageData(const void* buffer, int32_t width, int32_t height) {
    constexpr const char* place = "Plugin::FilterPluginEffect::setImageData";
    hostCall(place, [&] {
        CallState* call = runningCall(place);
        // Unlike getImageData this does not ask for a picture: an input call starts without one,
        // and this callback supplies it.
        if (!call)
            return;
        // The numbers come from the plug-in, so they are checked before memory is allocated or
        // read by them. The throw leaves the call's picture unchanged.
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
            throw System::Error::withNoteFormat("Plugin::FilterPluginEffect::setImageData",
                                                "invalid image size.", u"%dx%d", int(width), int(height));
        auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, uint32_t(width), uint32_t(height));
        const auto* in = static_cast<const uint8_t*>(buffer);
        // Source rows are taken as tightly packed, and the offset is computed as size_t.
        for (uint32_t y = 0; y < image->height; ++y)
            std::memcpy(image->row(y), in + size_t(y) * image->width * 4, size_t(image->width) * 4);
        // The pixels take two steps: the RGBA image is converted to the device's working pixel
        // format, and the result is then copied into the texture of a new render buffer, whose
        // size may differ from the old one.
        auto converted = Media::ResourceBuffer::makeUnique(uint32_t(width), uint32_t(height),
                                                           Media::Direct3DService::Get().pixelFormat);
        Media::ResourceConvert().convert(*image, *converted);
        auto picture = std::make_unique<Media::RenderBuffer>();
        picture->format = converted->format;
        picture->createTexture2D(converted->width, converted->height);
        Media::Direct3DService::DrawScope scope;
        Media::Direct3DService::Get().context->copyTexture(picture->texture, converted->texture);
        // Replaced only once the copy is done, so an error on the way keeps the earlier picture.
        // From here on getImageData reads the new one, and the object record is updated to match
        // its size.
        call->picture = std::move(picture);
        call->object->width = width;
        call->object->height = height;
    });
}

// The block the audio calls work on: two channels of the context's size when there is none.
Media::AudioBuffer& samples(CallState& call) {
    // Made on first use and cleared, so a plug-in that reads before it writes gets silence. If no
    // callback needs a block, the call's samples stay null and an input call has no result.
    if (!call.samples) {
        call.samples = std::make_unique<Media::AudioBuffer>();
        call.samples->allocate(call.blockSize, 2);
        call.samples->clear();
    }
    return *call.samples;
}

uint32_t channelOf(const Media::AudioBuffer& buffer, int32_t channel) {
    // On a stereo block channel 0 gives 0, while 1, 7 and -1 give 1; on a mono block each of them
    // gives 0. A plug-in's number therefore cannot index outside the block.
    return channel != 0 && buffer.channels() > 1 ? 1 : 0;
}

// The block's own length, not sample_num: the plug-in can write that record.
void getSampleData(float* buffer, int32_t channel) {
    constexpr const char* place = "Plugin::FilterPluginEffect::getSampleData";
    hostCall(place, [&] {
        CallState* call = runningCall(place);
        if (!call)
            return;
        Media::AudioBuffer& block = samples(*call);
        // An empty block has no channel memory, and a plug-in may hand no buffer for it.
        if (block.samples() == 0 || !buffer)
            return;
        // Copies one whole channel of 4-byte floats: a block of 1600 samples needs 6400 bytes in
        // the plug-in's buffer.
        std::memcpy(buffer, block.getChannel(channelOf(block, channel)), size_t(block.samples()) * 4);
    });
}

void setSampleData(const float* buffer, int32_t channel) {
    constexpr const char* place = "Plugin::FilterPluginEffect::setSampleData";
    hostCall(place, [&] {
        CallState* call = runningCall(place);
        if (!call)
            return;
        // The samples are written into the existing block, where setImageData swaps the whole
        // picture. A plug-in can therefore change neither the length nor the channel count of the
        // block.
        Media::AudioBuffer& block = samples(*call);
        if (block.samples() == 0 || !buffer)
            return;
        std::memcpy(block.getChannel(channelOf(block, channel)), buffer, size_t(block.samples()) * 4);
    });
}

FilterItemDeclaration declarationOf(const void* record) {
    FilterItemDeclaration item;
    // The kind is not known yet, so the record is first read through FILTER_ITEM_FILE, relying on
    // type and name lying at the same place in each kind of record. Its other fields are read only
    // in the file branch, because other kinds keep different data there.
    const auto* head = static_cast<const FILTER_ITEM_FILE*>(record);
    item.type = copyPluginText(head->type, kInitializePlace);
    item.name = copyPluginText(head->name, kInitializePlace);
    if (item.type == u"track") {
        const auto* track = static_cast<const FILTER_ITEM_TRACK*>(record);
        item.value = track->value;
        item.minimum = track->min;
        item.maximum = track->max;
        item.step = track->step;
    } else if (item.type == u"check") {
        // As a byte: a plug-in may leave any value there, which is no valid bool.
        uint8_t value;
        std::memcpy(&value, &static_cast<const FILTER_ITEM_CHECK*>(record)->value, 1);
        item.value = value != 0 ? 1.0 : 0.0;
    } else if (item.type == u"color") {
        // A double holds every 32-bit integer exactly, so the colour survives being stored in the
        // shared number field.
        item.value = static_cast<const FILTER_ITEM_COLOR*>(record)->value;
    } else if (item.type == u"select") {
        const auto* select = static_cast<const FILTER_ITEM_SELECT*>(record);
        item.value = select->value;
        // The list carries no count: it ends at the entry with a null name, and kMaxPluginChoices
        // limits the search for it.
        const size_t count = pluginListLength(
            select->list, [](const FILTER_ITEM_SELECT_ITEM& choice) { return !choice.name; },
            kMaxPluginChoices, kInitializePlace, "select");
        for (size_t i = 0; i < count; ++i)
            item.choices.emplace_back(copyPluginText(select->list[i].name, kInitializePlace),
                                      select->list[i].value);
    } else if (item.type == u"file") {
        item.path = copyPluginText(head->value, kInitializePlace);
        item.fileFilter = copyPluginFilter(head->filefilter, kInitializePlace);
    }
    // An unknown type comes back with just its type and name. The plug-in still registers; the
    // constructor of its effect is what rejects the item.
    return item;
}

void throwInvalidItemType(const char* place) {
    throw System::Error::withNote(place, "invalid item type");
}

} // namespace

FilterPlugin::FilterPlugin(const std::u16string& path)
    : library_(std::make_unique<ModuleLibrary>(path, kRecord)) {
    const auto* table =
        library_->getTable<FILTER_PLUGIN_TABLE>("GetFilterPluginTable", "(FILTER_PLUGIN_TABLE* (*)())proc");
    initializeFilterPlugin(table, path);
}

// The owner is stored before the table is read, so the memory behind it stays loaded. There is no
// path here, hence the empty name for a fault report.
FilterPlugin::FilterPlugin(const FILTER_PLUGIN_TABLE* table, std::shared_ptr<ModuleLibrary> owner)
    : owner_(std::move(owner)) {
    initializeFilterPlugin(table, {});
}

void FilterPlugin::initializeFilterPlugin(const FILTER_PLUGIN_TABLE* table, const std::u16string& display) {
    // A getter that hands out no table: its report, without copying from null.
    if (!table)
        throw System::Error::withNote(kInitializePlace, "plugin table not found.");
    // All reads of the plug-in's memory happen inside the guard, since a bad pointer in the table
    // faults when it is followed. After the memcpy the struct is the host's own, but its pointers,
    // `items` among them, still lead into the plug-in.
    callGuarded(
        [&] {
            std::memcpy(&table_, table, sizeof table_);
            name_ = copyPluginText(table_.name, kInitializePlace);
            // The label is optional: a null one leaves label_ without a value, and effectMakers
            // passes an empty text instead.
            if (table_.label)
                label_ = copyPluginText(table_.label, kInitializePlace);
            information_ = copyPluginText(table_.information, kInitializePlace);
            const size_t count = pluginListLength(
                table_.items, [](const void* item) { return !item; }, kMaxPluginItems, kInitializePlace,
                "items");
            for (size_t i = 0; i < count; ++i) {
                items_.push_back(declarationOf(table_.items[i]));
                // Calls later point this record at a string of the host, so the declared pointer
                // is remembered with its index for the destructor to put back.
                if (items_.back().type == u"file")
                    declaredPaths_.emplace_back(i,
                                                static_cast<const FILTER_ITEM_FILE*>(table_.items[i])->value);
            }
        },
        "memcpy", kInitializePlace, display);
    kind_ = (table_.flag & FILTER_PLUGIN_FLAG_INPUT) ? 1 : 3;
    media_ = uint8_t(table_.flag & (FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_AUDIO));
    // A table with neither media bit has no procedure to run. Throwing here skips the destructor,
    // which is no loss, as no record has been written yet.
    if (media_ == 0)
        throw System::Error::withNote(kInitializePlace, "invalid filter plugin flag");
    // One slot for each item, with the same index. The records are pointed at these strings and
    // keep the pointers after a call, so the strings belong to the plug-in object and not to an
    // effect, which may go earlier.
    filePaths.resize(items_.size());
}

FilterPlugin::~FilterPlugin() {
    try {
        callGuarded(
            [this] {
                // The records may still point into filePaths, which dies with this object, while a
                // general plug-in's records can live on. The library is still loaded here, because
                // members are destroyed after the destructor's body.
                for (const auto& [index, declared] : declaredPaths_) {
                    auto* record = static_cast<FILTER_ITEM_FILE*>(table_.items[index]);
                    // Read-only records were never written: leave them untouched.
                    if (record->value != declared)
                        record->value = declared;
                }
            },
            "FILTER_ITEM_FILE", "Plugin::FilterPlugin::~FilterPlugin", name_);
    } catch (const std::exception&) {
        // The records are plug-in memory; one that cannot be written keeps what it has.
    }
}

FilterPluginService::FilterPluginService() {
    for (const std::u16string& path : trustedPluginFiles(u"zef2"))
        registerPlugin(path);
}

template <class Make> void FilterPluginService::add(const Make& make) {
    // The exception stops here, so one plug-in that fails to load is reported and left out while
    // the following ones still register.
    try {
        std::shared_ptr<FilterPlugin> plugin = make();
        System::Log::info("Plugin::FilterPluginService::registerPlugin", u"register filter plugin [%s]",
                          plugin->name().c_str());
        plugins_.push_back(std::move(plugin));
    } catch (const std::exception& failure) {
        Effect::showErrorBox(System::String::format(u"Failed to register filter plugin.\n\n%s",
                                                    System::toWideString(failure.what()).c_str()));
    }
}

void FilterPluginService::registerPlugin(const std::u16string& path) {
    add([&] { return std::make_shared<FilterPlugin>(path); });
}

void FilterPluginService::registerPlugin(const FILTER_PLUGIN_TABLE* table,
                                         std::shared_ptr<ModuleLibrary> owner) {
    add([&] { return std::make_shared<FilterPlugin>(table, owner); });
}

std::vector<Effect::FilterPluginMaker> FilterPluginService::effectMakers() const {
    std::vector<Effect::FilterPluginMaker> makers;
    for (const std::shared_ptr<FilterPlugin>& plugin : plugins_) {
        // The maker holds a share of the plug-in, and so does each effect it makes, which keeps
        // the table and its library in place for as long as one of them exists.
        makers.push_back({plugin->name(), plugin->label().value_or(u""), plugin->kind() == 1,
                          [plugin] { return std::make_shared<FilterPluginEffect>(plugin); }});
    }
    return makers;
}

// The value written into one record before a call.
struct FilterPluginEffect::Value {
    // Only the field that fits the item's type is filled; the others keep their defaults, so
    // arrays built from these values stay aligned by index.
    double number = 0.0;
    int32_t integer = 0;
    std::u16string path;
};

// The type code packs the kind into the low byte and the media bits into the high one: kind 3 with
// media 3 gives 3 | 3 << 8 = 0x0303. The base reads the plug-in before plugin_ takes the pointer
// over.
FilterPluginEffect::FilterPluginEffect(std::shared_ptr<FilterPlugin> plugin)
    : EffectBase(plugin->name().c_str(), uint16_t(plugin->kind() | plugin->media() << 8), plugin->media(),
                 u""),
      plugin_(std::move(plugin)) {
    // Exactly one item is made for each declaration, in the same order, because values are later
    // matched to the plug-in's records by index alone. Skipping an unknown type would shift the
    // items after it, so it throws instead.
    for (const FilterItemDeclaration& item : plugin_->items()) {
        if (item.type == u"track") {
            items_.push_back(std::make_unique<Effect::EffectItemNumber>(
                itemList(), item.name, item.value, item.minimum, item.maximum, item.step));
        } else if (item.type == u"check") {
            items_.push_back(
                std::make_unique<Effect::EffectItemCheck>(itemList(), item.name, item.value != 0.0));
        } else if (item.type == u"color") {
            // The cast goes through int32_t because converting a negative double straight to
            // unsigned is undefined. The bytes are then split off: 0x204060 gives red 0x20, green
            // 0x40 and blue 0x60.
            const auto rgb = uint32_t(int32_t(item.value));
            items_.push_back(std::make_unique<Effect::EffectItemColor>(
                itemList(), item.name, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
        } else if (item.type == u"select") {
            auto choices = std::make_shared<Effect::EffectItemSelect::SharedList>();
            // Each choice carries the plug-in's own number, which need not be its position in the
            // list.
            for (const auto& [name, value] : item.choices)
                choices->add(value, name);
            items_.push_back(std::make_unique<Effect::EffectItemSelect>(itemList(), item.name,
                                                                        int32_t(item.value), choices));
        } else if (item.type == u"file") {
            items_.push_back(std::make_unique<Effect::EffectItemFile>(itemList(), item.name,
                                                                      item.fileFilter.c_str(), item.path));
        } else {
            throwInvalidItemType("Plugin::FilterPluginEffect::FilterPluginEffect");
        }
    }
}

FilterPluginEffect::~FilterPluginEffect() = default;

std::shared_ptr<Effect::EffectBase> FilterPluginEffect::clone() const {
    // Builds a fresh effect on the same plug-in with the declared defaults; the current item
    // values are not carried over here.
    return std::make_shared<FilterPluginEffect>(plugin_);
}

int32_t FilterPluginEffect::getProperty(int32_t kind) const {
    return kind == 0 ? plugin_->media() : 0;
}

Effect::EffectItem* FilterPluginEffect::firstFileItem() const {
    for (const auto& item : items_) {
        // Of several file items the first one stands for the effect: file events, the tool tip and
        // the filter check go to it.
        if (item->typeCode() == Effect::kItemFile)
            return item.get();
    }
    return nullptr;
}

bool FilterPluginEffect::handleEvent(Effect::EffectEventRecord& record) {
    Effect::EffectItem* file = firstFileItem();
    if (!file)
        return false;
    if (record.kind == Effect::EffectEventRecord::kFileSet) {
        file->setFilePath(record.path);
        return true;
    }
    auto* tip = System::findService<Edit::ToolTip>();
    // Any other event, an absent tool-tip service and an empty path are all answered with false,
    // meaning not handled.
    if (record.kind != Effect::EffectEventRecord::kToolTip || !tip || file->getFilePath()->empty())
        return false;
    tip->showToolTip(*file->getFilePath());
    return true;
}

bool FilterPluginEffect::acceptFile(const Effect::EffectEventRecord& record) {
    // The cast relies on firstFileItem having checked the type code; a null result stays null
    // through it.
    const auto* file = static_cast<const Effect::EffectItemFile*>(firstFileItem());
    return file && System::FileName::findFilterIndex(file->filter, record.path) != 0;
}

void FilterPluginEffect::refreshFileControl(Component::EffectSetting& block) {
    auto* binding = System::findService<Effect::FileRowBinding>();
    if (Effect::EffectItem* file = firstFileItem(); binding && file)
        binding->bindToolTip(block, *this, *file);
}

std::vector<FilterPluginEffect::Value>
FilterPluginEffect::currentValues(const Render::RenderObject& render) const {
    std::vector<Value> values;
    for (const auto& item : items_) {
        Value value;
        switch (item->typeCode()) {
        case Effect::kItemNumber:
            // Going through float rounds the value to single precision before the plug-in sees it:
            // 0.1 arrives as about 0.10000000149.
            value.number =
                double(float(static_cast<const Effect::EffectItemNumber&>(*item).getValue(render)));
            break;
        case Effect::kItemCheck:
            value.integer = static_cast<const Effect::EffectItemCheck&>(*item).value ? 1 : 0;
            break;
        case Effect::kItemColor: {
            const auto& color = static_cast<const Effect::EffectItemColor&>(*item);
            // The reverse of the split in the constructor: 0x20, 0x40 and 0x60 become 0x204060.
            value.integer = int32_t(uint32_t(color.red) << 16 | uint32_t(color.green) << 8 | color.blue);
            break;
        }
        case Effect::kItemSelect:
            value.integer = static_cast<const Effect::EffectItemSelect&>(*item).value;
            break;
        case Effect::kItemFile:
            value.path = *item->getFilePath();
            break;
        default:
            throwInvalidItemType("Plugin::FilterPluginEffect::updateTableItems");
        }
        values.push_back(std::move(value));
    }
    return values;
}

namespace {

// Writes the values into the plug-in's records; plug-in memory, so inside the guard.
void updateTableItems(FilterPlugin& plugin, const std::vector<FilterItemDeclaration>& declarations,
                      const std::vector<std::u16string>& paths, const double* numbers,
                      const int32_t* integers) {
    // Records, declarations, paths and both value arrays share one index. File records receive a
    // pointer and no copy, so the strings in `paths` must stay unchanged while the plug-in may
    // read them.
    void** records = plugin.table().items;
    for (size_t i = 0; i < declarations.size(); ++i) {
        // The host's copy of the type picks the struct, not the text in the record, which the
        // plug-in could have changed since it was declared.
        const std::u16string& type = declarations[i].type;
        void* record = records[i];
        if (type == u"track")
            static_cast<FILTER_ITEM_TRACK*>(record)->value = numbers[i];
        else if (type == u"check")
            static_cast<FILTER_ITEM_CHECK*>(record)->value = integers[i] != 0;
        else if (type == u"color")
            static_cast<FILTER_ITEM_COLOR*>(record)->value = integers[i];
        else if (type == u"select")
            static_cast<FILTER_ITEM_SELECT*>(record)->value = integers[i];
        else if (type == u"file")
            static_cast<FILTER_ITEM_FILE*>(record)->value = paths[i].c_str();
    }
}

void fillScene(SCENE_INFO& scene, const Render::RenderObject& render) {
    // Without a scene all fields stay 0, so code that divides by the rate has to check it first.
    scene = {};
    if (!render.scene)
        return;
    scene = {render.scene->width, render.scene->height, render.scene->videoRate, render.scene->videoScale,
             render.scene->audioRate};
}

void fillObject(OBJECT_INFO& object, const Render::RenderObject& render, const SCENE_INFO& scene,
                uint64_t effectId) {
    // The record is kept between calls, so this also drops sizes and sample fields left by the
    // last one. Callers must fill those in afterwards.
    object = {};
    const int32_t start = render.objectFrames.start;
    const int32_t end = render.objectFrames.end;
    // Seconds per frame: a rate of 30000 with a scale of 1001 gives about 0.03337. A rate of 0
    // makes all times 0 instead of dividing by it.
    const double seconds = scene.rate > 0 ? double(scene.scale) / scene.rate : 0.0;
    object.id = render.object ? int64_t(render.object->serial) : 0;
    // The end frame is inclusive, hence the + 1 in the total. For an object on frames 100 to 219
    // with no offset, render frame 130 gives frame 30 of 120; at 30 frames a second time_total is
    // 4 seconds. An offset shortens both the position and the length.
    object.frame = render.frame - start - render.frameOffset;
    object.frame_total = end - start + 1 - render.frameOffset;
    object.time = (render.time - start - render.frameOffset) * seconds;
    object.time_total = object.frame_total * seconds;
    object.effect_id = int64_t(effectId);
}

} // namespace

FilterPluginEffect::RecordValues FilterPluginEffect::takeRecordValues(std::vector<Value>& values) {
    RecordValues records;
    for (size_t i = 0; i < values.size(); ++i) {
        records.numbers.push_back(values[i].number);
        records.integers.push_back(values[i].integer);
        // Paths move into the plug-in's slots, which outlive this call, while the numbers go into
        // the returned arrays. The caller must hold the plug-in's mutex, as effects of the same
        // plug-in share these slots.
        plugin_->filePaths[i] = std::move(values[i].path);
    }
    return records;
}

template <class Proc>
bool FilterPluginEffect::callWithRecords(const RecordValues& records, const Proc& proc, const char* label,
                                         const char* place) {
    // Writing the records and calling the procedure share one guard, so a record that cannot be
    // written counts as a fault of the plug-in too. The procedure's own bool is passed through to
    // the caller.
    return callDisabling(
        plugin_->faults(),
        [&] {
            updateTableItems(*plugin_, plugin_->items(), plugin_->filePaths, records.numbers.data(),
                             records.integers.data());
            return proc();
        },
        label, place, plugin_->information());
}

Media::RenderBufferPtr FilterPluginEffect::runVideo(Render::RenderObject& render,
                                                    Media::RenderBufferPtr buffer, const char* place) {
    // The values come from the effect's own items, so they are worked out before the lock. From
    // takeRecordValues on, state shared by the plug-in's effects is used, and the lock must last
    // until the procedure has returned.
    std::vector<Value> values = currentValues(render);
    std::lock_guard lock(plugin_->mutex);
    const RecordValues records = takeRecordValues(values);
    FilterCallRecords& call = plugin_->records;
    fillScene(call.videoScene, render);
    fillObject(call.videoObject, render, call.videoScene, instanceId());
    CallState state;
    state.object = &call.videoObject;
    state.picture = std::move(buffer);
    // Has to follow fillObject, which zeroes the record. In an input call both sizes stay 0 until
    // setImageData sets them.
    if (state.picture) {
        call.videoObject.width = int32_t(state.picture->width);
        call.videoObject.height = int32_t(state.picture->height);
    }
    call.video = {&call.videoScene, &call.videoObject, getImageData, setImageData};
    const FILTER_PLUGIN_TABLE& table = plugin_->table();
    // Declared after `state`, so it is destroyed first and the thread's pointer does not outlive
    // what it points to.
    const RunningCall callScope(state);
    const bool kept = callWithRecords(
        records, [&] { return table.func_proc_video(&call.video); }, "table.func_proc_video", place);
    // A false result drops the picture, even one the plug-in has just set. After a true one, a
    // filter that set nothing passes its input through, and an input call that set nothing yields
    // null.
    return kept ? std::move(state.picture) : nullptr;
}

Media::AudioBufferPtr FilterPluginEffect::runAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer,
                                                   const char* place) {
    std::vector<Value> values = currentValues(render);
    std::lock_guard lock(plugin_->mutex);
    const RecordValues records = takeRecordValues(values);
    FilterCallRecords& call = plugin_->records;
    const SCENE_INFO& scene = call.audioScene;
    OBJECT_INFO& object = call.audioObject;
    fillScene(call.audioScene, render);
    fillObject(object, render, scene, instanceId());
    CallState state;
    state.object = &object;
    state.blockSize = render.sampleCount;
    state.samples = std::move(buffer);
    object.sample_index = render.samplePosition;
    // A rate of 0 becomes 1 so that the division below is defined; the scale is 0 too without a
    // scene, which makes the total 0.
    const int64_t rate = scene.rate > 0 ? scene.rate : 1;
    const auto sampleAt = [&](int64_t frame) {
        return std::llround(double(scene.sample_rate) * double(frame) * scene.scale / double(rate));
    };
    // Rounding both ends and subtracting lets neighbouring objects add up without gaps. At 48000
    // Hz and 30000/1001 a frame has 1601.6 samples: an object on frame 0 alone gets 1602 - 0 =
    // 1602, and one on frame 1 alone gets 3203 - 1602 = 1601.
    object.sample_total = sampleAt(render.objectFrames.end + 1) - sampleAt(render.objectFrames.start);
    // Without a block these are the size and the two channels that samples() will give a new one,
    // so the plug-in is told the same numbers the callbacks then copy by.
    object.sample_num = int32_t(state.samples ? state.samples->samples() : state.blockSize);
    object.channel_num = int32_t(state.samples ? state.samples->channels() : 2);
    call.audio = {&call.audioScene, &call.audioObject, getSampleData, setSampleData};
    const FILTER_PLUGIN_TABLE& table = plugin_->table();
    const RunningCall callScope(state);
    const bool kept = callWithRecords(
        records, [&] { return table.func_proc_audio(&call.audio); }, "table.func_proc_audio", place);
    // As with pictures, false discards the block, including changes already written into it.
    return kept ? std::move(state.samples) : nullptr;
}

Media::RenderBufferPtr FilterPluginEffect::inputVideo(Render::RenderObject& render) {
    // The null buffer is what makes this an input call: the plug-in has to supply the picture
    // through setImageData.
    return runVideo(render, nullptr, "Plugin::FilterPluginEffect::inputVideo");
}

Media::RenderBufferPtr FilterPluginEffect::filterVideo(Render::RenderObject& render,
                                                       Media::RenderBufferPtr buffer) {
    return runVideo(render, std::move(buffer), "Plugin::FilterPluginEffect::filterVideo");
}

Media::AudioBufferPtr FilterPluginEffect::inputAudio(Render::RenderObject& render) {
    return runAudio(render, nullptr, "Plugin::FilterPluginEffect::inputAudio");
}

Media::AudioBufferPtr FilterPluginEffect::filterAudio(Render::RenderObject& render,
                                                      Media::AudioBufferPtr buffer) {
    // The caller gives up its block, and the plug-in's writes go straight into it, so there is no
    // untouched copy to fall back on when the call fails.
    return runAudio(render, std::move(buffer), "Plugin::FilterPluginEffect::filterAudio");
}

} // namespace Plugin
