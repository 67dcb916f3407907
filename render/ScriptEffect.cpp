/*
 * Effects whose behaviour comes from a script file. The parsed script, its header and its compiled
 * shaders sit in one CommonResource that the prototype creates and its copies share, while each
 * copy owns clones of the parameter items. A render passes those items and the script text to a
 * language instance in runScript, and takeScriptResult collects the picture. Shaders are cut out
 * of the script's comment blocks and compiled on the first lookup. Anchor drags flow the other
 * way, from screen movement into tracks or array texts.
 */
#include "render/ScriptEffect.h"

#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "media/RenderBuffer.h"
#include "render/AnchorItem.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Effect {

namespace {

constexpr const char* kShaderPlace = "Effect::ScriptEffect::CommonResource::createShaderList";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Line breaks count as control bytes, so a name never runs past its line. The cast keeps UTF-8
// bytes from 0x80 up out of the range below 0x20, where a signed char would put them.
bool endsName(char c) {
    return c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// The start of the line after the one that holds `position`, or the end of the text.
size_t nextLine(std::string_view text, size_t position) {
    const size_t end = text.find_first_of("\r\n", position);
    if (end == std::string_view::npos)
        return text.size();
    // A CR LF pair counts as one break; a lone CR or LF also ends a line.
    return end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
}

// A block's name from `cursor`: leading blanks skipped, up to a colon or a control byte, trailing
// blanks dropped. Leaves `cursor` on the byte that ended it.
std::string readShaderName(std::string_view text, size_t& cursor) {
    while (cursor < text.size() && isBlank(text[cursor]))
        ++cursor;
    const size_t start = cursor;
    while (cursor < text.size() && !endsName(text[cursor]))
        ++cursor;
    size_t end = cursor;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

} // namespace

// The pointer belongs to the table, so it must not be kept across reloadScript, which lets the
// table go.
Media::ShaderBase* ScriptEffect::CommonResource::findShader(const std::string& shaderName) {
    if (!shaders)
        createShaderList();
    const auto found = shaders->find(shaderName);
    return found == shaders->end() ? nullptr : found->second.get();
}

// Null as well when the name belongs to a compute shader, since both kinds share one table.
Media::PixelShader* ScriptEffect::CommonResource::findPixelShader(const std::string& shaderName) {
    return dynamic_cast<Media::PixelShader*>(findShader(shaderName));
}

Media::ComputeShader* ScriptEffect::CommonResource::findComputeShader(const std::string& shaderName) {
    return dynamic_cast<Media::ComputeShader*>(findShader(shaderName));
}

void ScriptEffect::CommonResource::addShader(bool pixel, const std::string& shaderName,
                                             const std::string& source) {
    // Included files are found next to the script.
    std::string sourceName = directory.empty() ? std::string() : System::toUtf8String(directory) + "/";
    // With directory "fx", script "Blur" and shader "main" this gives "fx/Blur.main". The shader's
    // name is also passed to the compiler as the entry point.
    sourceName += System::toUtf8String(name) + "." + shaderName;
    Media::ShaderByteCode code = Media::ShaderCompile::compileFromMemory(
        sourceName.c_str(), source.c_str(), shaderName.c_str(), pixel ? "ps_5_0" : "cs_5_0");
    // The limit has to be in the byte code before a shader object is made from it.
    Media::ShaderCompile::limitLoops(code, ShaderLoopLimit);
    std::unique_ptr<Media::ShaderBase> shader;
    if (pixel) {
        auto made = std::make_unique<Media::PixelShader>();
        made->loadFromMemory(code);
        shader = std::move(made);
    } else {
        auto made = std::make_unique<Media::ComputeShader>();
        made->loadFromMemory(code);
        shader = std::move(made);
    }
    // When two blocks have the same name, the first one stays.
    shaders->try_emplace(shaderName, std::move(shader));
}

// Finds blocks that open at the very start of a line. The first exception ends the scan: shaders
// added before it stay usable, and the blocks after it are not compiled.
void ScriptEffect::CommonResource::createShaderList() {
    // In place before anything is compiled, so that a failure below is not retried by every lookup.
    shaders = std::make_shared<ShaderTable>();
    const std::string_view text = scriptText;
    try {
        size_t position = 0;
        while (position < text.size()) {
            const std::string_view line = text.substr(position);
            const bool pixel = line.starts_with("--[[pixelshader");
            if (!pixel && !line.starts_with("--[[computeshader")) {
                position = nextLine(text, position);
                continue;
            }
            // The lengths of the two markers, 15 and 17, lead to the byte after the word.
            // "--[[pixelshader@blur:" names the shader "blur"; without the @ the name is read from
            // offset 4, just past "--[[", so "--[[pixelshader:" names it "pixelshader".
            const size_t word = position + (pixel ? 15 : 17);
            size_t cursor = word < text.size() && text[word] == '@' ? word + 1 : position + 4;
            const std::string shaderName = readShaderName(text, cursor);
            if (cursor < text.size() && text[cursor] == ':')
                ++cursor;
            // A block that is never closed or has no source ends the whole scan, keeping the
            // shaders found so far.
            const size_t close = text.find("]]", cursor);
            if (cursor >= text.size() || close == std::string_view::npos || close == cursor)
                return;
            addShader(pixel, shaderName, std::string(text.substr(cursor, close - cursor)));
            // Scanning resumes on the line after the closing brackets, so a block that opens later
            // on that same line is not seen.
            position = nextLine(text, close);
        }
    } catch (const std::exception& failure) {
        System::Log::warn(kShaderPlace, u"script shader load faild [%s]\n%s", name.c_str(),
                          System::toWideString(failure.what()).c_str());
    }
}

// The usage is the high byte of the type word: 0x103 gives 1. The base is initialised before
// name_, so it still sees the string that is then moved.
ScriptEffect::ScriptEffect(std::shared_ptr<const std::u16string> name, uint16_t typeWord,
                           const char16_t* category)
    : EffectBase(name->c_str(), typeWord, static_cast<uint8_t>(typeWord >> 8), category),
      name_(std::move(name)) {
}

ScriptEffect::ScriptEffect(std::shared_ptr<const std::u16string> name, uint16_t typeWord, uint8_t usage,
                           const char16_t* category)
    : EffectBase(name->c_str(), typeWord, usage, category), name_(std::move(name)) {
}

// Comes before setScript and reloadScript, which write into the resource without checking for it.
void ScriptEffect::createCommonResource() {
    resource_ = std::make_shared<CommonResource>();
}

// Makes this effect a working copy of the prototype: script, header and shaders are shared,
// parameter values are its own. A prototype of another class throws std::bad_cast, and one without
// a resource must not be passed.
void ScriptEffect::shareResource(const EffectBase& prototype) {
    const auto& source = dynamic_cast<const ScriptEffect&>(prototype);
    resource_ = source.resource_;
    for (const ScriptVariable* entry : resource_->header.parameters) {
        std::unique_ptr<EffectItem> item = entry->second->clone();
        // The item list holds a plain pointer and variables_ owns the item; moving the unique_ptr
        // leaves the item at its address. Following the header's parameter order keeps the list in
        // that order.
        itemList().push_back(item.get());
        variables_[entry->first] = std::move(item);
    }
}

void ScriptEffect::setScript(ScriptFileParser::ScriptSection section, const std::u16string& directory,
                             std::u16string* labelTarget, const char* languageName) {
    resource_->name = *name_;
    // The text is stored first because the reader below works on the stored copy, not on the
    // section.
    resource_->scriptText = std::move(section.text);
    resource_->directory = directory;
    ScriptParamsReader(itemList(), variables_, resource_->header)
        .read(resource_->scriptText, *name_, labelTarget, languageName);
}

// Reaches every effect that shares the resource. The header is not read again, so the declared
// parameters stay as they were; clearing the table makes the next findShader compile from the new
// text.
void ScriptEffect::reloadScript(ScriptFileParser::ScriptSection section) {
    resource_->scriptText = std::move(section.text);
    resource_->shaders.reset();
}

EffectItemString* ScriptEffect::findArray(const std::string& name) const {
    auto found = variables_.find(name);
    // A plain name wins; the "@local " form is tried only when there is none.
    if (found == variables_.end())
        found = variables_.find("@local " + name);
    if (found == variables_.end() || found->second->typeCode() != kItemScriptArray)
        return nullptr;
    return dynamic_cast<EffectItemString*>(found->second.get());
}

// Reads numbers up to the first piece that does not start with one: "1,2.5,x,4" gives 1 and 2.5.
// Empty text gives no values, and a missing array looks the same to the caller.
std::vector<float> ScriptEffect::getParamArray(const std::string& name) const {
    const EffectItemString* item = findArray(name);
    if (!item)
        return {};
    std::vector<float> values;
    const std::string text = System::toUtf8String(item->text);
    size_t start = 0;
    // At the last piece `end` is the text size, so `start` becomes one more than it and the loop
    // ends. After a trailing comma an empty piece is read, which stops it through strtof.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string piece = text.substr(start, end - start);
        char* stop = nullptr;
        const float value = std::strtof(piece.c_str(), &stop);
        if (stop == piece.c_str())
            break;
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

// Values are kept with two decimals, so 1 and 2.567 become "1.00,2.57" and getParamArray returns
// the rounded numbers. An unknown name is ignored.
void ScriptEffect::setParamArray(const std::string& name, const std::vector<float>& values) {
    EffectItemString* item = findArray(name);
    if (!item)
        return;
    std::string text;
    for (const float value : values) {
        // Enough for the largest float: a sign, 39 digits, the point, two decimals and the
        // terminator.
        char piece[64];
        std::snprintf(piece, sizeof piece, "%1.2f", value);
        text += (text.empty() ? "" : ",") + std::string(piece);
    }
    item->text = System::toWideString(text);
}

EffectItemNumber* ScriptEffect::getTrackItem(int index) const {
    const auto found = variables_.find("track" + std::to_string(index));
    if (found == variables_.end() || found->second->typeCode() != kItemNumber)
        return nullptr;
    return dynamic_cast<EffectItemNumber*>(found->second.get());
}

// The result is interleaved by point: two dimensions and three points give x0 y0 x1 y1 x2 y2.
// Point 0 is the object's start, the next ones its section points, and points beyond those take
// the end value. A missing track fills its place with 0, so the layout holds.
std::vector<float> ScriptEffect::getTrackValues(const Edit::ObjectFrame& render, int dimensions,
                                                int points) const {
    const ObjectFrames& frames = render.objectFrames;
    const auto boundaries = static_cast<int>(frames.sectionPoints.size());
    std::vector<float> values;
    // A negative count would turn into a huge size, hence the clamps.
    values.reserve(size_t(std::max(0, dimensions)) * size_t(std::max(0, points)));
    for (int p = 0; p < points; ++p) {
        for (int d = 0; d < dimensions; ++d) {
            const EffectItemNumber* item = getTrackItem(d);
            const auto count = item ? static_cast<int>(item->values.size()) : 0;
            double value = 0;
            if (!item || count == 0)
                value = 0;
            else if (p == 0 || count < 2)
                value = item->valueAt(0);
            else if (p > boundaries)
                value = item->valueAt(count - 1);
            else if (count == boundaries + 2)
                value = item->valueAt(p);
            else
                value = item->getValueAtFrame(render, frames.start + frames.sectionPoints[p - 1]);
            values.push_back(float(value));
        }
    }
    return values;
}

// A drag is reported as handled even when dragAnchor finds nothing to move.
bool ScriptEffect::anchorEvent(Anchor::AnchorEventRecord& record) {
    if (record.kind != Anchor::AnchorEventRecord::kDrag)
        return false;
    dragAnchor(record);
    return true;
}

void ScriptEffect::dragAnchor(Anchor::AnchorEventRecord& record) {
    const std::optional<Anchor::Point4> local = Anchor::screenToLocal(
        record, record.transform, record.startPoint, float(record.offset[0]), float(record.offset[1]));
    // The last point stays as it was, so the next event that can be mapped covers the whole
    // distance.
    if (!local)
        return;
    const double delta[3] = {(*local)[0] - record.lastPoint[0], (*local)[1] - record.lastPoint[1],
                             (*local)[2] - record.lastPoint[2]};
    // Each event adds just its own step: with a last x of 10 and a new one of 13 the step is 3,
    // and the next event measures from 13.
    record.lastPoint = {(*local)[0], (*local)[1], (*local)[2]};
    // The 3D flag wins when both are set.
    const size_t dimensions = (record.flags & Anchor::kFlagScriptPoint3D)   ? 3
                              : (record.flags & Anchor::kFlagScriptPoint2D) ? 2
                                                                            : 0;
    if (dimensions == 0)
        return;
    if (record.targetName == "track") {
        if (!record.object)
            return;
        const int32_t sections = record.object->frames().sectionCount();
        // A track the script does not declare is left out.
        for (size_t d = 0; d < dimensions; ++d) {
            if (EffectItemNumber* item = getTrackItem(int(d)))
                item->setCurrentValue(record.index, sections, delta[d]);
        }
        return;
    }
    std::vector<float> values = getParamArray(record.targetName);
    // The length is counted in values, not points. A shorter stored array is filled up with zeros
    // and a longer one is cut.
    values.resize(size_t(std::max(0, record.arrayLength)), 0.0f);
    const size_t first = size_t(std::max(0, record.index)) * dimensions;
    // Point 2 of a 2D array starts at value 4 and needs at least 6 values; a point that does not
    // fit entirely leaves the array untouched.
    if (record.index < 0 || first + dimensions > values.size())
        return;
    for (size_t d = 0; d < dimensions; ++d)
        values[first + d] += float(delta[d]);
    setParamArray(record.targetName, values);
}

// Ends a run for script files and typed scripts alike. When the script drew by itself, its buffer
// serves only to size the output anchors and is then let go; otherwise the buffer is the filter's
// result.
Media::RenderBufferPtr takeScriptResult(Render::RenderObject& render, Plugin::ScriptPluginInstance& run) {
    if (run.drawn()) {
        render.drawn = true;
        if (const Media::RenderBuffer* image = run.buffer()) {
            render.drawOutputAnchors(static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
            run.replaceBuffer(nullptr);
        }
    }
    return run.takeBuffer();
}

// Any exception on the way, including a missing language, is logged under `place` and gives null,
// so a failing script does not break off the caller's render.
Media::RenderBufferPtr ScriptEffect::runScript(Render::RenderObject& render, Media::RenderBufferPtr image,
                                               const std::string& source, const char* place) const {
    try {
        if (!resource_ || !resource_->header.language)
            throw std::runtime_error("no script language");
        std::vector<Plugin::ScriptParameter> parameters;
        for (const ScriptVariable* entry : resource_->header.parameters) {
            const auto found = variables_.find(entry->first);
            // This effect's own item carries the value to use; the header's item stands in when
            // there is none and is passed alongside in either case.
            const EffectItem* item = found == variables_.end() ? entry->second.get() : found->second.get();
            parameters.push_back({entry->first, item, entry->second.get()});
        }
        const Plugin::ScriptRecord record{*name_, resource_->directory, parameters};
        const auto instance = resource_->header.language->createInstance(*this, render, record);
        instance->replaceBuffer(std::move(image));
        // The hook sees the instance with its buffer in place, before any of the script runs.
        prepareRun(*instance, render);
        instance->executeEffect(source);
        return takeScriptResult(render, *instance);
    } catch (const std::exception& e) {
        System::Log::warn(place, "script exception: %s", e.what());
        return nullptr;
    }
}

// The first in list order counts; further file items take no part in drops or tool tips.
EffectItem* ScriptEffectDropFile::firstFileItem() const {
    for (EffectItem* item : items()) {
        if (item->typeCode() == kItemFile)
            return item;
    }
    return nullptr;
}

bool ScriptEffectDropFile::acceptFile(const EffectEventRecord&) {
    return firstFileItem() != nullptr;
}

bool ScriptEffectDropFile::handleEvent(EffectEventRecord& record) {
    EffectItem* file = firstFileItem();
    if (!file)
        return false;
    switch (record.kind) {
    case EffectEventRecord::kFileSet:
        file->setFilePath(record.path);
        return true;
    case EffectEventRecord::kToolTip:
        // Without a tool tip service nothing is shown, yet the event still counts as handled.
        if (auto* tip = System::findService<Edit::ToolTip>())
            tip->showToolTip(*file->getFilePath());
        return true;
    default:
        return false;
    }
}

void ScriptEffectDropFile::refreshFileControl(Component::EffectSetting& block) {
    auto* binding = System::findService<FileRowBinding>();
    if (EffectItem* file = firstFileItem(); binding && file)
        binding->bindToolTip(block, *this, *file);
}

ScriptFilter::ScriptFilter(const std::u16string& name)
    : ScriptFilter(std::make_shared<const std::u16string>(name)) {
}

ScriptFilter::ScriptFilter(std::shared_ptr<const std::u16string> name)
    : ScriptEffectDropFile(std::move(name), 0x103, u"アニメーション効果") {
}

Media::RenderBufferPtr ScriptFilter::filterVideo(Render::RenderObject& render,
                                                 Media::RenderBufferPtr buffer) {
    // The text is read from the shared resource at each run, so a reload takes effect with the
    // next frame.
    return runScript(render, std::move(buffer), resource()->scriptText, "Effect::ScriptFilter::filterVideo");
}

std::shared_ptr<EffectBase> ScriptFilter::clone() const {
    // The clone shares only the name. It needs shareResource before it can filter, since
    // filterVideo reads the script through the resource.
    return std::make_shared<ScriptFilter>(sharedName());
}

} // namespace Effect
