#pragma once

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"

#include <memory>

namespace Media {

// One picture as scripts use it: render target, shader input or unordered-access target.
// Made per use; destroying it frees the snapshot, never the target.
class ShaderBufferInstance {
public:
    virtual ~ShaderBufferInstance() = default;
    // Under the caller's draw scope.
    virtual void setRenderTarget() = 0;
    virtual std::shared_ptr<Gpu::View> getShaderResourceView() = 0;
    virtual std::shared_ptr<Gpu::View> getUnorderedAccessView() = 0;
    // A copy of the target to read while the target itself is written.
    virtual std::shared_ptr<Gpu::View> getCopyShaderResourceView() = 0;
    virtual uint32_t getWidth() = 0;
    virtual uint32_t getHeight() = 0;
    virtual void* getTarget() = 0;

protected:
    std::unique_ptr<ResourceBuffer> snapshot;
};

class ShaderResourceBuffer : public ShaderBufferInstance {
public:
    explicit ShaderResourceBuffer(ResourceBuffer* target) : target(target) {}
    void setRenderTarget() override;
    std::shared_ptr<Gpu::View> getShaderResourceView() override;
    std::shared_ptr<Gpu::View> getUnorderedAccessView() override;
    std::shared_ptr<Gpu::View> getCopyShaderResourceView() override;
    uint32_t getWidth() override { return target->width; }
    uint32_t getHeight() override { return target->height; }
    void* getTarget() override { return target; }

private:
    ResourceBuffer* target;
};

class ShaderRenderBuffer : public ShaderBufferInstance {
public:
    explicit ShaderRenderBuffer(RenderBuffer* target) : target(target) {}
    void setRenderTarget() override;
    std::shared_ptr<Gpu::View> getShaderResourceView() override;
    std::shared_ptr<Gpu::View> getUnorderedAccessView() override;
    std::shared_ptr<Gpu::View> getCopyShaderResourceView() override;
    uint32_t getWidth() override { return target->width; }
    uint32_t getHeight() override { return target->height; }
    void* getTarget() override { return target; }

private:
    RenderBuffer* target;
};

} // namespace Media
