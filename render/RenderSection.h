#pragma once

#include "render/RenderObject.h"
#include "render/RenderWorkerBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Scene;
}
namespace Media {
class RenderBuffer;
}

namespace Render {

class RenderVideoWorker;

// One pass over a scene's layers at one frame: decides what each object contributes and queues the
// drawing as tasks on the worker's per-object thread, which runs them in order. The pass itself never
// draws. Lives on the render thread, under the edit lock its request holds shared; every task owns a
// copy of the context it needs.
class RenderWorkerBase::RenderSection {
public:
    static constexpr int32_t AllLayers = 0x7fffffff;
    // Added to the scene id for the key of a nested pass, so that a scene may pre-render its own layers
    // once. A scene change inside such a pass asks for no frame before of its own (the context's
    // inFrameBefore), so n overlapping scene changes cost n nested passes.
    static constexpr int32_t NestedKey = 1000000000;

    struct Request {
        const Edit::Scene& scene;
        int32_t frame;
        Media::RenderBuffer& target; // a new buffer: sized by the pass, cleared by its first task
        ResourceCache* cache;
        Anchor::AnchorList* anchors; // only for frames rendered for editing
        int32_t playOffset = 0;
        int32_t lastLayer = AllLayers;
        bool nested = false;
        SceneChain chain = {}; // the passes that ask for this one
    };

    RenderSection(RenderVideoWorker& worker, const Request& request);
    RenderSection(const RenderSection&) = delete;
    RenderSection& operator=(const RenderSection&) = delete;

    // Queues the whole pass; returns when everything is queued, not when it is drawn. A failure leaves
    // what was queued so far; the caller still waits for the per-object thread before it drops the section.
    void run();

    // A new object list for `object`: it, then the filter objects on the layers below it up to the
    // first ordinary object.
    static void createObjectList(RenderObject& context, uint8_t media);

private:
    struct GroupEntry {
        std::shared_ptr<Edit::Object> object;
        int32_t lastLayer;
    };
    struct CameraItem {
        RenderObject context;
        std::shared_ptr<Edit::Object> object;
        float depth;
    };
    struct ClipBuffers;

    void visitLayer(int32_t layer);
    void closeRanges(int32_t layer);
    void dispatchControl(const std::shared_ptr<Edit::Object>& object);
    void dispatchInput(const std::shared_ptr<Edit::Object>& object);
    void restoreTime();
    void queueControl(RenderObject context, const std::shared_ptr<Edit::Object>& object);
    void queueObject(RenderObject context, const std::shared_ptr<Edit::Object>& object,
                     std::shared_ptr<const void> keepAlive = {});
    void flushCamera();
    // Queues the batch: its 3D objects by depth, then the camera's finish, or only the settling of what
    // they drew when the camera goes on after a control, then its flat objects.
    void drawCameraBatch(bool cameraGoesOn);
    void queueSettle();
    void startClipping();
    void endClipping();
    void limitClipping(int32_t lastLayer);

    RenderVideoWorker& worker_;
    Request request_;
    RenderObject context_;
    int64_t key_;
    std::vector<GroupEntry> groups_; // innermost last
    std::vector<CameraItem> batch_;
    std::shared_ptr<ClipBuffers> clip_; // null while no clipping run is open
    bool timeActive_ = false;
    int32_t timeLastLayer_ = 0;
};

} // namespace Render
