#pragma once

#include "effect/EffectBase.h"
#include "effect/ScriptHost.h"
#include "effect/ScriptParams.h"
#include "effect/ScriptPrototype.h"
#include "media/Shader.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Edit {
struct ObjectFrame;
}

namespace Effect {

class EffectItemNumber;
class EffectItemString;

// What an effect run leaves: the object image, unless the script drew the object into the frame itself;
// then the output's anchors stand for it and the picture is not output a second time.
Media::RenderBufferPtr takeScriptResult(Render::RenderObject& render, Plugin::ScriptPluginInstance& run);

// The effects made from script files. The prototype reads the header once; its items are the templates
// of every instance, which share its resource. Prototypes are set up and reloaded on the UI thread (a
// reload inside an edit update scope); the render threads run the scripts.
class ScriptEffect : public EffectBase, public ScriptPrototype {
public:
    // What one script keeps for its prototype and all its instances. The texts change on the UI thread
    // inside an edit update scope; the shader table is built and read by script runs, under the lock of
    // the script's language.
    struct CommonResource {
        // How often one invocation of a script's shader may go round its loops in all before every loop
        // is left: a shader that would loop for good ends, the GPU with it.
        static constexpr uint32_t ShaderLoopLimit = 1u << 12;

        // The compiled shader blocks of the script text by name, pixel and compute shaders together.
        using ShaderTable = std::unordered_map<std::string, std::unique_ptr<Media::ShaderBase>>;

        std::u16string name;
        std::u16string information;
        std::u16string directory;
        std::string scriptText;               // UTF-8
        ScriptHeader header;                  // the templates in the prototype's table, and the language
        std::shared_ptr<ShaderTable> shaders; // none until the first lookup; dropped with the text

        // The shader of that name when it is of the asked kind, else null; the first lookup builds the table.
        Media::PixelShader* findPixelShader(const std::string& shaderName);
        Media::ComputeShader* findComputeShader(const std::string& shaderName);
        // Compiles the blocks "--[[pixelshader@name:" and "--[[computeshader@name:" of the text, each up to
        // its "]]"; the first failure is logged once and ends the table there.
        void createShaderList();

    private:
        Media::ShaderBase* findShader(const std::string& shaderName);
        void addShader(bool pixel, const std::string& shaderName, const std::string& source);
    };

    void createCommonResource() override;
    void shareResource(const EffectBase& prototype) override;

    void setScript(ScriptFileParser::ScriptSection section, const std::u16string& directory,
                   std::u16string* labelTarget, const char* languageName) override;
    void reloadScript(ScriptFileParser::ScriptSection section) override;
    const std::u16string& scriptDirectory() const override { return resource_->directory; }
    const std::u16string& scriptInformation() const override { return resource_->header.information; }

    // The numbers of a number array variable (under its name or "@local " and its name); empty when
    // there is none. Reading stops at the first piece that is not a number.
    std::vector<float> getParamArray(const std::string& name) const;
    // Writes the numbers into that variable as "%1.2f" joined by ","; nothing when there is none.
    void setParamArray(const std::string& name, const std::vector<float>& values);

    // The number parameter track0, track1 or track2; null when there is none.
    EffectItemNumber* getTrackItem(int index) const;
    // The values of the first `dimensions` tracks at each of the first `points` section points of the
    // object, point after point; 0 for a track that is missing.
    std::vector<float> getTrackValues(const Edit::ObjectFrame& render, int dimensions, int points) const;

    // Drags of the points a script offered: they move its tracks or the numbers of an array variable.
    bool anchorEvent(Anchor::AnchorEventRecord& record) override;

    const std::shared_ptr<CommonResource>& resource() const { return resource_; }
    const ScriptVariableTable& variables() const { return variables_; }

protected:
    // A prototype owns its name; instances share the prototype's, so that they are of one definition.
    ScriptEffect(std::shared_ptr<const std::u16string> name, uint16_t typeWord, const char16_t* category);
    // With a usage byte other than the media byte.
    ScriptEffect(std::shared_ptr<const std::u16string> name, uint16_t typeWord, uint8_t usage,
                 const char16_t* category);

    const std::shared_ptr<const std::u16string>& sharedName() const { return name_; }

    // Runs `source` on `image` for this effect and gives the picture the script left; an error is logged
    // under `place` as "script exception: %s" and gives no picture.
    Media::RenderBufferPtr runScript(Render::RenderObject& render, Media::RenderBufferPtr image,
                                     const std::string& source, const char* place) const;
    // What a kind hands its run besides the picture, before the script starts.
    virtual void prepareRun(Plugin::ScriptPluginInstance&, const Render::RenderObject&) const {}

private:
    EffectItemString* findArray(const std::string& name) const;
    void dragAnchor(Anchor::AnchorEventRecord& record);

    std::shared_ptr<const std::u16string> name_;
    std::shared_ptr<CommonResource> resource_;
    ScriptVariableTable variables_;
};

// The script effects that take a dropped file into their first file item.
class ScriptEffectDropFile : public ScriptEffect {
public:
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    // The first file item's row shows the item's path when hovered.
    void refreshFileControl(Component::EffectSetting& block) override;

protected:
    using ScriptEffect::ScriptEffect;

private:
    EffectItem* firstFileItem() const;
};

// An animation effect of a script file.
class ScriptFilter final : public ScriptEffectDropFile {
public:
    explicit ScriptFilter(const std::u16string& name);
    explicit ScriptFilter(std::shared_ptr<const std::u16string> name);

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;
    std::shared_ptr<EffectBase> clone() const override;
};

} // namespace Effect
