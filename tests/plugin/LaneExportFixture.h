#pragma once

#include "../media/MediaGpu.h"
#include "core/IniFile.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/OutputFile.h"
#include "plugin/RenderVideoExport.h"
#include "render/RenderVideoWorker.h"
#include "support/TempFolder.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// Exports of the current scene through a render worker of chosen frame lanes and devices, read back as
// bytes. `Base` is a fixture with the worker and the option files it is made from.
template <typename Base> class LaneExportFixture : public Base {
protected:
    // `devices` 0 lets the worker choose.
    void useThreads(int32_t threads, int32_t devices = 0) {
        this->worker.reset();
        document = std::make_unique<System::IniFile>();
        document->loadMemory("[Render.video]\nFrameThreads=" + std::to_string(threads) +
                             "\nFrameDevices=" + std::to_string(devices) + "\n");
        this->worker = std::make_unique<Render::RenderVideoWorker>(
            *this->edit, MediaGpu::service(), *document, this->systemConf, this->styleConf);
    }

    // The bytes of an export of the frames 0 to exported.lastFrame; its sound from `audio`, or silence.
    std::string exportFile(int32_t threads, int32_t devices = 1,
                           Plugin::ExportAudioRenderer* audio = nullptr) {
        useThreads(threads, devices);
        Plugin::RenderVideoExport video(*this->worker);
        Plugin::ExportReadAhead readAhead(video, [&] { return exported; });
        readAhead.connectAudio(audio);
        readAhead.reset();
        Plugin::AviFileSave writer;
        const std::string name = "out" + std::to_string(threads) + "-" + std::to_string(devices) + ".avi";
        auto job = writer.makeFile(folder.wide(name), exported, readAhead, 0, exported.lastFrame + 1);
        job->save();
        readAhead.drain();
        std::ifstream file(folder.path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    Plugin::ExportScene exported{320, 180, 30, 1, 48000, 11};
    TestSupport::TempFolder folder;
    std::unique_ptr<System::IniFile> document; // outlives the fixture's worker
};
