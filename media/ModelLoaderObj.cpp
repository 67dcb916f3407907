#include "media/ModelLoaderObj.h"

#include "core/CaseFold.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "media/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace Media {

namespace {

constexpr const char* kLoadPlace = "Media::ModelLoaderObj::loadFromFile";

// A model costs many times its text while it is read (a face corner of a few bytes becomes some 130
// bytes of indices, vertices and drawing lists), so model and library files are read up to this size,
// and models up to this many face corners.
constexpr uint64_t kMaxFileBytes = uint64_t(128) << 20;
constexpr size_t kMaxCorners = size_t(1) << 24;

bool isRegularFile(const std::u16string& path) {
    struct stat info {};
    return ::stat(System::toUtf8String(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// An open folder, used only to look names up in it; -1 when it could not be opened.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FolderHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    static FolderHandle open(const std::string& path) {
        return FolderHandle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    // The folder `name` inside this one; not open when this one is not, or that is no folder.
    FolderHandle child(const std::string& name) const {
        return FolderHandle(fd_ < 0 ? -1 : ::openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    bool isOpen() const { return fd_ >= 0; }
    bool has(const std::string& name) const {
        struct stat info {};
        return ::fstatat(fd_, name.c_str(), &info, 0) == 0;
    }
    // The entry whose name is `name` in another letter case, the first of them in the order of their
    // names when several are; empty when there is none.
    std::u16string entryIgnoringCase(const std::u16string& name) const {
        // A description of its own: a listing moves the read position it shares with copies.
        const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!listing) {
            if (fd >= 0)
                ::close(fd);
            return {};
        }
        const std::u16string wanted = System::toUpperText(name);
        std::u16string found;
        while (const dirent* entry = ::readdir(listing)) {
            const std::u16string text = System::toWideString(entry->d_name);
            if (System::toUpperText(text) == wanted && (found.empty() || text < found))
                found = text;
        }
        ::closedir(listing);
        return found;
    }

private:
    int fd_;
};

// The file a library or texture name of a model means, below the model's folder (empty or ending in
// "/"). Models made on Windows separate folders with backslashes, may name a file in another letter case
// and may leave blanks after the name; each is read as meant: a part of the name that no entry has
// takes the entry whose name differs from it in case only. None when the name leaves the folder through
// ".."; a name that finds nothing keeps the letters it was written with.
std::optional<std::u16string> fileBelow(const std::u16string& folder, std::u16string name) {
    std::replace(name.begin(), name.end(), u'\\', u'/');
    while (!name.empty() && isBlank(name.back()))
        name.pop_back();
    // Without the folder's separator; empty for the current folder.
    std::u16string path = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    // Each part is looked up in the folder the parts before it opened, so that a long name costs its
    // length once; below a part that is no folder nothing is looked up.
    FolderHandle current = FolderHandle::open(path.empty() ? "." : System::toUtf8String(path));
    for (size_t begin = 0; begin <= name.size();) {
        const size_t end = std::min(name.find(u'/', begin), name.size());
        const std::u16string part = name.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty() || part == u".")
            continue;
        if (part == u"..")
            return std::nullopt;
        std::u16string entry = part;
        if (current.isOpen()) {
            std::string bytes = System::toUtf8String(part);
            if (!current.has(bytes)) {
                if (std::u16string other = current.entryIgnoringCase(part); !other.empty()) {
                    entry = std::move(other);
                    bytes = System::toUtf8String(entry);
                }
            }
            current = current.child(bytes);
        }
        if (!path.empty())
            path += u'/';
        path += entry;
    }
    return path;
}

// Calls `f` with each line, without its line end (LF or CR LF).
template <typename F> void forEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

bool isTokenByte(char c) {
    return static_cast<unsigned char>(c) > ' ';
}

// The keyword after leading spaces and tabs, and the rest of the line after the one character that
// ends it.
std::pair<std::string_view, std::string_view> splitKeyword(std::string_view line) {
    size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    size_t end = begin;
    while (end < line.size() && isTokenByte(line[end]))
        ++end;
    const std::string_view keyword = line.substr(begin, end - begin);
    return {keyword, line.substr(std::min(end + 1, line.size()))};
}

// Runs of bytes above the space, separated by spaces; the first empty one ends the list, so a tab
// between values ends it too.
std::vector<std::string_view> splitTokens(std::string_view rest) {
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (true) {
        while (at < rest.size() && rest[at] == ' ')
            ++at;
        const size_t begin = at;
        while (at < rest.size() && isTokenByte(rest[at]))
            ++at;
        if (at == begin)
            return tokens;
        tokens.push_back(rest.substr(begin, at - begin));
    }
}

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where the number of a text begins: after white space and a plus sign, which the conversions below
// do not take themselves.
const char* numberStart(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-')
        ++at;
    return text.data() + at;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the start of the text, in the C locale, with the rest ignored. "nan", "inf"
// and anything else that is no number fail as the standard conversions fail, and so does a value out
// of range.
std::optional<float> readFloat(std::string_view text) {
    const char* first = numberStart(text);
    const char* last = text.data() + text.size();
    const char* digits = first < last && *first == '-' ? first + 1 : first;
    if (digits == last || !(isDigit(*digits) || (*digits == '.' && digits + 1 < last && isDigit(digits[1]))))
        return std::nullopt;
    float value = 0.0f;
    const std::errc error = std::from_chars(first, last, value).ec;
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stof");
    if (error != std::errc())
        return std::nullopt;
    return value;
}

float toFloat(std::string_view text) {
    const std::optional<float> value = readFloat(text);
    if (!value)
        throw std::invalid_argument("stof");
    return *value;
}

// A decimal integer as above, in 64 bits so that a huge index is still seen as the index it is.
int64_t toInteger(std::string_view text) {
    const char* first = numberStart(text);
    const char* last = text.data() + text.size();
    int64_t value = 0;
    const std::errc error = std::from_chars(first, last, value).ec;
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stoll");
    if (error != std::errc())
        throw std::invalid_argument("stoll");
    return value;
}

// An OBJ index counts from 1.
int64_t toIndex(std::string_view text) {
    const int64_t value = toInteger(text);
    if (value == std::numeric_limits<int64_t>::min())
        throw std::out_of_range("stoll");
    return value - 1;
}

std::u16string fromFileText(std::string_view text) {
    return System::isValidUtf8(text) ? System::toWideString(text) : System::fromCp932(text);
}

[[noreturn]] void failIndex(const char* message, int64_t index) {
    throw System::Error::withNote(kLoadPlace, message, std::to_string(index).c_str());
}

} // namespace

ModelLoaderObj::ModelLoaderObj(TextureCheck isTextureExtension)
    : isTextureExtension_(std::move(isTextureExtension)) {
}

bool ModelLoaderObj::isModelFile(const std::u16string& path) {
    return System::FileName::getExtension(path.c_str()) == u"obj";
}

std::shared_ptr<ModelBuffer> ModelLoaderObj::loadModelFile(const std::u16string& path,
                                                           bool adjustCoordinates) {
    if (!isModelFile(path))
        return nullptr;
    auto model = std::make_shared<ModelBuffer>();
    try {
        loadFromFile(*model, path, adjustCoordinates);
    } catch (const std::exception&) {
        return nullptr;
    }
    return model;
}

void ModelLoaderObj::loadFromFile(ModelBuffer& result, const std::u16string& path, bool adjustCoordinates) {
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    std::string text;
    if (readRegularFile(expanded, kMaxFileBytes, text) != 0)
        throw System::Error::withNote(kLoadPlace, "obj file read failed");
    const std::u16string directory = System::FileName::getDirectory(expanded);
    folder_ = directory.empty() ? directory : directory + u"/";
    positions_.clear();
    textureCoordinates_.clear();
    normals_.clear();
    groups_.clear();
    materials_.clear();
    currentMaterial_ = nullptr;
    libraries_.clear();
    libraryReads_ = 0;
    corners_ = 0;
    adjustCoordinates_ = adjustCoordinates;
    forEachLine(text, [this](std::string_view line) {
        const auto [keyword, rest] = splitKeyword(line);
        if (!keyword.empty())
            readModelLine(keyword, rest);
    });
    if (groups_.empty())
        throw System::Error::withNote(kLoadPlace, "no model object");
    ModelBuffer model;
    for (const Group& group : groups_) {
        ModelObject& object = model.objects.emplace_back(buildObject(group));
        model.vertexBytes += object.vertices.size() * sizeof(ModelVertex);
        object.buildVertexLists();
    }
    result = std::move(model);
}

void ModelLoaderObj::readModelLine(std::string_view keyword, std::string_view rest) {
    if (keyword == "mtllib") {
        parseMaterial(rest);
        return;
    }
    const Tokens tokens = splitTokens(rest);
    if (keyword == "v" && tokens.size() >= 3) {
        positions_.push_back({toFloat(tokens[0]), -toFloat(tokens[1]), toFloat(tokens[2])});
    } else if (keyword == "vt" && tokens.size() >= 2) {
        textureCoordinates_.push_back({toFloat(tokens[0]), toFloat(tokens[1])});
    } else if (keyword == "vn" && tokens.size() >= 3) {
        normals_.push_back({toFloat(tokens[0]), -toFloat(tokens[1]), toFloat(tokens[2])});
    } else if (keyword == "f") {
        parseFace(tokens);
    } else if (keyword == "g" && !tokens.empty()) {
        if (groups_.empty() || !groups_.back().triples.empty())
            startGroup();
    } else if (keyword == "usemtl" && !tokens.empty()) {
        Group& group = groups_.empty() || !groups_.back().triples.empty() ? startGroup() : groups_.back();
        group.material = tokens[0];
    }
}

ModelLoaderObj::Group& ModelLoaderObj::startGroup() {
    return groups_.emplace_back();
}

void ModelLoaderObj::parseFace(const Tokens& tokens) {
    Group& group = groups_.empty() ? startGroup() : groups_.back();
    if (tokens.size() < 3)
        return;
    corners_ += 3 * (tokens.size() - 2);
    if (corners_ > kMaxCorners)
        throw System::Error::withNote(kLoadPlace, "obj file read failed",
                                      ("more than " + std::to_string(kMaxCorners) + " face corners").c_str());
    std::vector<Triple> corners;
    for (std::string_view token : tokens) {
        const size_t first = token.find('/');
        const size_t second = first == std::string_view::npos ? first : token.find('/', first + 1);
        // The normal is required.
        if (second == std::string_view::npos)
            throw std::invalid_argument("stoll");
        Triple triple;
        triple.position = toIndex(token.substr(0, first));
        const std::string_view texture = token.substr(first + 1, second - first - 1);
        triple.texture = texture.empty() ? -1 : toIndex(texture);
        triple.normal = toIndex(token.substr(second + 1));
        corners.push_back(triple);
    }
    // A polygon becomes the fan around its first corner.
    for (size_t i = 2; i < corners.size(); ++i) {
        group.triples.push_back(corners[0]);
        group.triples.push_back(corners[i - 1]);
        group.triples.push_back(corners[i]);
    }
}

void ModelLoaderObj::parseMaterial(std::string_view fileName) {
    std::optional<std::u16string> found = fileBelow(folder_, fromFileText(fileName));
    // A library outside the model's folder is not read.
    if (!found)
        throw System::Error::withNote("Media::ModelLoaderObj::parseMaterial", "mtllib file read failed");
    std::u16string path = std::move(*found);
    System::FileName::expand(path);
    // Named again: its lines are repeated as first read, so a material it sets wins again as it would if
    // the file were read once more.
    if (const auto known = libraries_.find(path); known != libraries_.end()) {
        for (const MaterialStep& step : known->second)
            repeatMaterialStep(step);
        return;
    }
    std::string text;
    if (readRegularFile(path, kMaxFileBytes, text) != 0)
        throw System::Error::withNote("Media::ModelLoaderObj::parseMaterial", "mtllib file read failed");
    ++libraryReads_;
    std::vector<MaterialStep>& steps = libraries_[path];
    forEachLine(text, [this, &steps](std::string_view line) {
        const auto [name, remainder] = splitKeyword(line);
        if (!name.empty())
            readMaterialLine(name, remainder, steps);
    });
}

void ModelLoaderObj::readMaterialLine(std::string_view keyword, std::string_view rest,
                                      std::vector<MaterialStep>& steps) {
    using Kind = MaterialStep::Kind;
    if (keyword == "newmtl") {
        const Tokens tokens = splitTokens(rest);
        parseMaterialNew(tokens);
        steps.push_back({Kind::New, std::string(tokens[0])});
    } else if (keyword == "Kd") {
        parseMaterialK(splitTokens(rest));
        steps.push_back({Kind::Color, {}, currentMaterial_->color});
    } else if (keyword == "d") {
        getCurrentMaterial().color[3] = toFloat(rest);
        steps.push_back({Kind::Alpha, {}, currentMaterial_->color});
    } else if (keyword == "Tr") {
        getCurrentMaterial().color[3] = 1.0f - toFloat(rest);
        steps.push_back({Kind::Alpha, {}, currentMaterial_->color});
    } else if (keyword == "map_Kd") {
        Material& material = getCurrentMaterial();
        material.texture = parseMaterialMapOption(rest);
        steps.push_back({Kind::Texture, material.texture});
    }
}

// A step of a library read before. Its first reading succeeded, so a material was current wherever one
// was needed, and one still is.
void ModelLoaderObj::repeatMaterialStep(const MaterialStep& step) {
    switch (step.kind) {
    case MaterialStep::Kind::New:
        currentMaterial_ = &materials_[step.text];
        break;
    case MaterialStep::Kind::Color:
        std::copy_n(step.color.begin(), 3, getCurrentMaterial().color.begin());
        break;
    case MaterialStep::Kind::Alpha:
        getCurrentMaterial().color[3] = step.color[3];
        break;
    case MaterialStep::Kind::Texture:
        getCurrentMaterial().texture = step.text;
        break;
    }
}

void ModelLoaderObj::parseMaterialNew(const Tokens& tokens) {
    if (tokens.empty())
        throw System::Error::withNote("Media::ModelLoaderObj::parseMaterialNew", "invalid newmtl params");
    currentMaterial_ = &materials_[std::string(tokens[0])];
}

void ModelLoaderObj::parseMaterialK(const Tokens& tokens) {
    if (tokens.size() < 3)
        throw System::Error::withNote("Media::ModelLoaderObj::parseMaterialK", "invalid Kd params");
    Material& material = getCurrentMaterial();
    for (size_t i = 0; i < 3; ++i)
        material.color[i] = toFloat(tokens[i]);
}

std::string_view ModelLoaderObj::parseMaterialMapOption(std::string_view rest) {
    const auto skipSpaces = [](std::string_view& text) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    };
    skipSpaces(rest);
    while (!rest.empty() && rest.front() == '-') {
        rest.remove_prefix(1);
        skipSpaces(rest);
        size_t end = 0;
        while (end < rest.size() && isTokenByte(rest[end]))
            ++end;
        const std::string_view option = rest.substr(0, end);
        if (option != "o" && option != "s" && option != "t")
            throw System::Error::withNote("Media::ModelLoaderObj::parseMaterialMapOption",
                                          "invalid map option");
        rest.remove_prefix(end);
        // Up to three values follow; the first token that is no number is left for the caller.
        for (int i = 0; i < 3; ++i) {
            skipSpaces(rest);
            size_t length = 0;
            while (length < rest.size() && isTokenByte(rest[length]))
                ++length;
            if (length == 0 || !readFloat(rest.substr(0, length)))
                break;
            rest.remove_prefix(length);
        }
        skipSpaces(rest);
    }
    return rest;
}

ModelLoaderObj::Material& ModelLoaderObj::getCurrentMaterial() {
    if (!currentMaterial_)
        throw System::Error::withNote("Media::ModelLoaderObj::getCurrentMaterial", "invalid material");
    return *currentMaterial_;
}

ModelObject ModelLoaderObj::buildObject(const Group& group) const {
    ModelObject object;
    if (!group.material.empty()) {
        // An undefined material fails the load as a failed lookup.
        const Material& material = materials_.at(group.material);
        object.color = {material.color[0], material.color[1], material.color[2]};
        object.alpha = material.color[3];
        if (!material.texture.empty()) {
            const std::u16string name = fromFileText(material.texture);
            // A picture outside the model's folder is not used.
            const std::optional<std::u16string> path = fileBelow(folder_, name);
            const std::u16string named = path.value_or(folder_ + name);
            const std::u16string extension = System::FileName::getExtension(named.c_str());
            if (path && isTextureExtension_(extension) && isRegularFile(named))
                object.texture = named;
            else
                System::Log::warn(kLoadPlace, u"map file not available : %s", named.c_str());
        }
    }
    const auto add = [&](const Triple& triple) { object.vertices.push_back(buildVertex(triple)); };
    if (adjustCoordinates_)
        std::for_each(group.triples.rbegin(), group.triples.rend(), add);
    else
        std::for_each(group.triples.begin(), group.triples.end(), add);
    return object;
}

ModelVertex ModelLoaderObj::buildVertex(const Triple& triple) const {
    if (triple.position < 0 || triple.position >= int64_t(positions_.size()))
        failIndex("invalid vertex index", triple.position);
    if (triple.texture >= int64_t(textureCoordinates_.size()))
        failIndex("invalid texture index", triple.texture);
    if (triple.normal < 0 || triple.normal >= int64_t(normals_.size()))
        failIndex("invalid normal index", triple.normal);
    const std::array<float, 3>& p = positions_[size_t(triple.position)];
    const std::array<float, 2> uv =
        triple.texture < 0 ? std::array<float, 2>{0.0f, 0.0f} : textureCoordinates_[size_t(triple.texture)];
    const std::array<float, 3>& n = normals_[size_t(triple.normal)];
    if (!adjustCoordinates_)
        return {p[0], p[1], p[2], uv[0], uv[1], n[0], n[1], n[2]};
    return {p[0], p[1], -p[2], uv[0], 1.0f - uv[1], n[0], n[1], -n[2]};
}

} // namespace Media
