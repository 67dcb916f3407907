#pragma once

#include <memory>

namespace Edit {
class EditService;
class EditScopeHost;
class EffectCommandHost;
} // namespace Edit
namespace Effect {
class EffectService;
}
namespace Media {
class Direct3DService;
}
namespace Render {
class RenderVideoWorker;
}
namespace System {
class IniFile;
}
namespace Undo {
class UndoService;
}

namespace App {

// The editing services, made after the event service in start-up order and released in reverse: the
// effect registry, the undo service, the edit service with the hosts through which the effect framework
// reaches it, then the video render worker. UI thread only.
class EditWiring {
public:
    EditWiring(System::IniFile& settings, Media::Direct3DService& gpu, const System::IniFile& systemConf,
               const System::IniFile& styleConf);
    ~EditWiring();
    EditWiring(const EditWiring&) = delete;
    EditWiring& operator=(const EditWiring&) = delete;

    // Once the main window is shown: the start-up listeners, which open the first project.
    void begin();
    // After the loop ended normally: the exit listeners, which keep the resume file.
    void end();
    // From the top-level handler once a failure left the loop, before the failure is shown: no more
    // automatic backups, also while the message waits.
    void markFailed();
    // Then: the exception backup with the recovery file for the next start.
    void recover();

private:
    std::unique_ptr<Effect::EffectService> registry_;
    std::unique_ptr<Undo::UndoService> undo_;
    std::unique_ptr<Edit::EditService> edit_;
    std::unique_ptr<Edit::EditScopeHost> scopes_;
    std::unique_ptr<Edit::EffectCommandHost> commands_;
    std::unique_ptr<Render::RenderVideoWorker> video_;
};

} // namespace App
