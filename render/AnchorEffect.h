#pragma once

#include "effect/EffectBase.h"
#include "effect/Matrix.h"
#include "effect/RenderMath.h"
#include "render/AnchorItem.h"
#include "render/ControlSources.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Render {
class CameraSource;
class GroupSource;
struct RenderObject;
} // namespace Render

namespace Effect {

class EffectItemNumber;

// The effects whose number items the preview's anchors show and drag. Anchors are built on the render
// worker under the shared edit lock; events arrive on the UI thread inside an edit update scope that holds
// the lock exclusively. The effect keeps nothing between passes but what a pass overwrites.
class AnchorEffectBase : public EffectBase {
public:
    // width and height are the object's picture size.
    void drawAnchor(Render::RenderObject& render, int32_t width, int32_t height) override;
    bool anchorEvent(Anchor::AnchorEventRecord& record) override;

protected:
    using EffectHandle = std::shared_ptr<EffectBase>;

    AnchorEffectBase(const char16_t* name, uint16_t typeWord, uint8_t usage, const char16_t* category);

    virtual void drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                             int32_t height) = 0;
    virtual void moveAnchor(Anchor::AnchorEventRecord& record) = 0;
    virtual void setCurrentAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t id,
                                  uint32_t flags);
    virtual void setSectionAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                                  uint32_t flags);
    // The projected anchor point at a time; leaves the render object at that time.
    virtual Anchor::Point4 getAnchorPosition(Render::RenderObject& render, double time) = 0;

    void pressAnchor(const Anchor::AnchorEventRecord& record);
    void drawTrajectory(Render::RenderObject& render, const EffectHandle& self);
    void drawAnchorPoint(Render::RenderObject& render, const EffectHandle& self, int32_t id, uint32_t flags,
                         const Anchor::Point4& point, const Matrix& transform);
    void drawAnchorLine(Render::RenderObject& render, const EffectHandle& self, const Anchor::Point4& point,
                        const Matrix& transform);

    // The number items the anchors move, x, y (and z), the members of the effect's first number group.
    const std::vector<EffectItemNumber*>& anchorItems() const;
    bool anyItemMoves() const;
    // Each item's value index for section anchor `section`, or nothing when an item keeps another section
    // layout or no item uses its value there.
    std::optional<std::vector<int32_t>> sectionIndexes(const Render::RenderObject& render,
                                                       int32_t section) const;
    // Adds the drag delta to every anchor item by the section rule of the record's anchor.
    void addToItems(const Anchor::AnchorEventRecord& record, const std::vector<double>& deltas);

    static bool isFocus(const Render::RenderObject& render);
    static void moveTime(Render::RenderObject& render, double time);
    static std::array<float, 2> frameSize(const Render::RenderObject& render);
    static int32_t sectionCountOf(const Edit::Object& object);

    using Controls = Render::FoundControls;
    // World x ViewProjection of a view.
    static Matrix objectTransform(const Render::RenderObject& render, const OutputView& view,
                                  const Controls& controls);
};

// Anchors for two number items (x, y), such as the centre of a filter.
class MoveXYAnchorEffect : public AnchorEffectBase {
protected:
    using AnchorEffectBase::AnchorEffectBase;

    void drawAnchors(Render::RenderObject& render, const EffectHandle& self, int32_t width,
                     int32_t height) override;
    void moveAnchor(Anchor::AnchorEventRecord& record) override;
    void setCurrentAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t id,
                          uint32_t flags) override;
    void setSectionAnchor(Render::RenderObject& render, const EffectHandle& self, int32_t section,
                          uint32_t flags) override;
    Anchor::Point4 getAnchorPosition(Render::RenderObject& render, double time) override;

private:
    // World x ViewProjection of the object's output view (its placement as drawn) with its centre at 0.
    static Matrix itemTransform(Render::RenderObject& render);
};

// Anchors for three number items "X", "Y", "Z"; the concrete effect builds them.
class MoveXYZAnchorEffect : public AnchorEffectBase {
protected:
    using AnchorEffectBase::AnchorEffectBase;

    void moveAnchor(Anchor::AnchorEventRecord& record) override;
};

} // namespace Effect
