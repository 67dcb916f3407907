#pragma once

#include "media/CacheBuffers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The reader of Wavefront OBJ models and their MTL material libraries.
namespace Media {

// The state of one load: make one per file on the loading thread. Reads v, vt, vn, f, g, usemtl and
// mtllib of the model, newmtl, Kd, d, Tr and map_Kd of the libraries; everything else is skipped. Any
// fault fails the whole load: a model is never handed out half read.
class ModelLoaderObj {
public:
    // Whether a lower-case file extension names a picture the media readers read.
    using TextureCheck = std::function<bool(std::u16string_view extension)>;

    explicit ModelLoaderObj(TextureCheck isTextureExtension);

    // The extension is "obj" in any letter case.
    static bool isModelFile(const std::u16string& path);
    // Null for another extension or when the load fails; the failure's lines are in the log.
    std::shared_ptr<ModelBuffer> loadModelFile(const std::u16string& path, bool adjustCoordinates);
    // Fills `result`; raises on a file that cannot be read, a malformed number or a bad index.
    // Adjusting turns the model's z and v around and reverses the winding.
    void loadFromFile(ModelBuffer& result, const std::u16string& path, bool adjustCoordinates);
    // The material library files the last load read; a library named again is not read again.
    size_t libraryReads() const { return libraryReads_; }

private:
    struct Triple {
        int64_t position = 0; // all 0-based; texture -1 when absent
        int64_t texture = -1;
        int64_t normal = 0;
    };
    struct Group {
        std::string material; // empty: drawn grey
        std::vector<Triple> triples;
    };
    struct Material {
        std::string texture;
        std::array<float, 4> color{0.5f, 0.5f, 0.5f, 1.0f};
    };
    // What one line of a library did to the materials, kept to repeat it when the library is named again.
    struct MaterialStep {
        enum class Kind { New, Color, Alpha, Texture } kind;
        std::string text; // New: the material's name; Texture: the file name
        std::array<float, 4> color{};
    };
    using Tokens = std::vector<std::string_view>;

    void readModelLine(std::string_view keyword, std::string_view rest);
    void parseFace(const Tokens& tokens);
    Group& startGroup();
    // Reads the library named by the whole rest of an "mtllib" line, spaces included.
    void parseMaterial(std::string_view fileName);
    void readMaterialLine(std::string_view keyword, std::string_view rest, std::vector<MaterialStep>& steps);
    void repeatMaterialStep(const MaterialStep& step);
    void parseMaterialNew(const Tokens& tokens);
    void parseMaterialK(const Tokens& tokens);
    // The text after the options, which are checked and skipped.
    std::string_view parseMaterialMapOption(std::string_view rest);
    Material& getCurrentMaterial();
    ModelObject buildObject(const Group& group) const;
    ModelVertex buildVertex(const Triple& triple) const;

    TextureCheck isTextureExtension_;
    std::u16string folder_; // with its separator; empty for a bare file name
    std::vector<std::array<float, 3>> positions_;
    std::vector<std::array<float, 2>> textureCoordinates_;
    std::vector<std::array<float, 3>> normals_;
    std::vector<Group> groups_; // the current group is the last one; none before the first
    std::unordered_map<std::string, Material> materials_;
    Material* currentMaterial_ = nullptr; // into materials_, whose elements stay put
    // The libraries read by this load, by their full path.
    std::unordered_map<std::u16string, std::vector<MaterialStep>> libraries_;
    size_t libraryReads_ = 0;
    size_t corners_ = 0; // of the faces read so far, as triangle corners
    bool adjustCoordinates_ = false;
};

} // namespace Media
