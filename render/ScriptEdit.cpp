/*
 * Runs the script text typed into the object through the default script language and returns the
 * picture it leaves, with every failure logged and turned into a null buffer.
 */
#include "render/ScriptEdit.h"

#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/ScriptHost.h"
#include "media/RenderBuffer.h"
#include "render/AnchorItem.h"
#include "render/ScriptEffect.h"

#include <stdexcept>

namespace Effect {

Media::RenderBufferPtr ScriptEdit::filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) {
    try {
        auto* scripts = System::findService<Plugin::ScriptService>();
        if (!scripts)
            throw std::runtime_error("no script service");
        const auto language = scripts->findScriptPlugin(nullptr);
        const auto instance = language->createInstance(*this, render, Plugin::ScriptRecord{name(), {}, {}});
        // The script works on this buffer, so it is handed over before the run.
        instance->replaceBuffer(std::move(buffer));
        instance->executeEffect(System::toUtf8String(script.text));
        return takeScriptResult(render, *instance);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptEdit::filterVideo", "script exception: %s", e.what());
        // The input buffer may have been moved into the instance by now, so null comes back rather
        // than the unfiltered picture.
        return nullptr;
    }
}

bool ScriptEdit::anchorEvent(Anchor::AnchorEventRecord& record) {
    return record.kind == Anchor::AnchorEventRecord::kDrag;
}

} // namespace Effect
