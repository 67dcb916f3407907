#pragma once

#include "render/AnchorEffect.h"

namespace Effect {

// Anchors for an effect that places its object with the number items "X", "Y", "Z": the centre anchor,
// the section anchors and path, axis handles under a camera and scale handles. Same threads as its base;
// the 3D-anchor flag is written by each anchor pass and read by the events of the frame it built.
class MoveEffect : public AnchorEffectBase {
public:
    // The placement so far moved by X, Y and Z at the current time.
    OutputView getOutputView(Render::RenderObject& render) override;

    // The item scale handles edit: an input's "サイズ" when it has no movement, else the own "拡大率".
    EffectItemNumber* findSizeItem(const Edit::Object& object) const;
    bool canScaleByHandle(const Render::RenderObject& render) const;

protected:
    using AnchorEffectBase::AnchorEffectBase;

    void drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                     int32_t height) override;
    void moveAnchor(Anchor::AnchorEventRecord& record) override;
    Anchor::Point4 getAnchorPosition(Render::RenderObject& render, double time) override;

    void addCenterAnchor(Render::RenderObject& render, const EffectHandle& self, uint32_t flags,
                         int32_t width, int32_t height);
    void addHandles(Render::RenderObject& render, const EffectHandle& self, int32_t section, uint32_t flags,
                    int32_t width, int32_t height);
    void addSectionAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                          uint32_t flags, int32_t width, int32_t height);
    void snapPosition(const Anchor::AnchorEventRecord& record, Anchor::Point4& local) const;
    void dragScaleHandle(const Anchor::AnchorEventRecord& record, const Anchor::Point4& local);

private:
    // Where the anchors of one placement are built from.
    struct Placement {
        OutputView view;
        Controls controls;
        Matrix object;   // the picture into position space
        Matrix world;    // the picture into the world
        Matrix position; // X, Y, Z to the screen
        Matrix box;      // world x view-projection
    };
    Placement placementOf(const Render::RenderObject& render, OutputView view) const;
    // The view at section point `section`, its position made from the items' values there.
    std::optional<OutputView> sectionView(Render::RenderObject& render, int32_t section);
    bool groupsMoveInPlane(const Render::RenderObject& render) const;
    EffectItemNumber* ownScaleItem() const;

    bool anchor3D_ = false;
};

} // namespace Effect
