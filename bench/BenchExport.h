#pragma once

#include "BenchComposite.h"
#include "core/IniFile.h"
#include "media/Dxgi.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/OutputFile.h"
#include "plugin/RenderAudioExport.h"
#include "plugin/RenderVideoExport.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace Bench {

// A document of the worker's own: it stores its settings back into it when it goes. `lanes` and
// `devices` 0 let the worker choose.
inline std::unique_ptr<System::IniFile> laneSettings(int lanes, int devices) {
    auto settings = std::make_unique<System::IniFile>();
    settings->loadMemory("[Render.video]\nFrameThreads=" + std::to_string(lanes) +
                         "\nFrameDevices=" + std::to_string(devices) + "\n");
    return settings;
}

// The export of a scene into an uncompressed AVI file (RGB24, PCM16) through the video and audio render
// workers, the export read-ahead and the AVI writer, as the output service runs it. `Video` and `Audio`
// are the export renderers over the workers.
template <class Video = Plugin::RenderVideoExport, class Audio = Plugin::RenderAudioExport> class AviExport {
public:
    AviExport(Services& services, Edit::EditService& edit, const Plugin::ExportScene& scene, int lanes,
              int devices, std::filesystem::path out)
        : settings_(laneSettings(lanes, devices)), scene_(scene),
          worker_(edit, services.direct3d, *settings_, services.options.file, services.style.file),
          audioWorker_(edit), video_(worker_), audio_(audioWorker_),
          readAhead_(video_, [this] { return scene_; }), out_(std::move(out)) {
        readAhead_.connectAudio(&audio_);
        // A first frame makes the pipelines and shows which thread renders.
        video_.requestRenderingFrame(0, Media::Dxgi::B8G8R8X8_UNORM, true, [](auto) {});
        video_.waitRendered();
    }

    Render::RenderVideoWorker& worker() { return worker_; }
    Video& video() { return video_; }
    Audio& audio() { return audio_; }
    Plugin::ExportReadAhead& readAhead() { return readAhead_; }
    const Plugin::AviFileSave& writer() const { return writer_; }
    const std::filesystem::path& file() const { return out_; }

    // The job that writes every frame of the scene, taken from `source` (the read-ahead or a wrapper of
    // it), into the file.
    std::unique_ptr<Plugin::AviFileSaveFile> makeJob(Plugin::ExportSource& source) const {
        return writer_.makeFile(out_.u16string(), scene_, source, 0, scene_.lastFrame + 1);
    }
    // One whole export, with the resets the output service makes around it.
    void save() {
        readAhead_.reset();
        makeJob(readAhead_)->save();
        readAhead_.reset();
    }

private:
    const std::unique_ptr<System::IniFile> settings_;
    const Plugin::ExportScene scene_;
    Render::RenderVideoWorker worker_;
    Render::RenderAudioWorker audioWorker_;
    Video video_;
    Audio audio_;
    Plugin::ExportReadAhead readAhead_;
    Plugin::AviFileSave writer_;
    const std::filesystem::path out_;
};

} // namespace Bench
