/*
 * Starts the GPU devices, steers each thread to one of them and carries out the bind and draw
 * steps of a drawing sequence. Slots fill from the front, and count_ is raised only after a slot
 * is complete, so the indexes below it are usable. A thread-local choice, resolved by
 * deviceIndex(), decides which slot `device`, `context` and cache() reach. The constructor
 * therefore fills the first slot before it does anything that goes through these.
 */
#include "media/Direct3DService.h"

#include "core/BusyNote.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"
#include "media/Buffers.h"
#include "media/Dxgi.h"
#include "media/GpuError.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/YuvFormat.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Media {

namespace {

constexpr const char* constructorPlace = "Media::Direct3DService::Direct3DService";
constexpr uint32_t featureLevel11_1 = 0xB100;
constexpr char16_t rovWarning[] = u"D3D ROVs not supported.\n\n一部の機能が正しく動作しない可能性があります";

// Render and resource buffers bind alike: their render-target view, made on first use, with a
// viewport of their size.
template <typename Buffer>
void bindRenderTarget(Gpu::Context& context, Buffer& buffer,
                      std::span<const std::shared_ptr<Gpu::View>> unorderedAccess) {
    if (!buffer.renderTargetView)
        buffer.createRenderTargetView();
    context.setRenderTargets(std::span(&buffer.renderTargetView, 1), unorderedAccess, buffer.width,
                             buffer.height);
}

} // namespace

const FormatCheck startupFormatChecks[7] = {
    {"DXGI_FORMAT_R8G8B8A8_UNORM", Dxgi::R8G8B8A8_UNORM},
    {"DXGI_FORMAT_B8G8R8A8_UNORM", Dxgi::B8G8R8A8_UNORM},
    {"DXGI_FORMAT_A8_UNORM", Dxgi::A8_UNORM},
    {"DXGI_FORMAT_R16G16B16A16_FLOAT", Dxgi::R16G16B16A16_FLOAT},
    {"DXGI_FORMAT_G8R8_G8B8_UNORM", Dxgi::G8R8_G8B8_UNORM},
    {"DXGI_FORMAT_R16G16B16A16_UNORM", Dxgi::R16G16B16A16_UNORM},
    {"DXGI_FORMAT_R16G16B16A16_SNORM", Dxgi::R16G16B16A16_SNORM},
};

// `binding` is the last member declared, so the parameters it works on exist before it is made and
// are still there when it goes.
Direct3DConfig::Direct3DConfig(System::IniFile& settings) : binding(group, settings, &outputMutex) {
}

OutputYuv Direct3DConfig::outputYuv() const {
    // Both values are copied under one lock, so a reader never pairs the colour space of one
    // setting with the range of another.
    std::lock_guard lock(outputMutex);
    return {outputYUVColorSpace, outputYUVColorRange};
}

void Direct3DConfig::setOutputYuv(OutputYuv output) {
    std::lock_guard lock(outputMutex);
    outputYUVColorSpace = std::move(output.colorSpace);
    outputYUVColorRange = output.colorRange;
}

namespace {

// Starts at 1, so the 0 in a fresh ThreadDevice matches no service.
std::atomic<uint64_t> nextServiceId{1};

// The device a thread draws on: an index into the slots of the service with that id. Another service's
// choice, or none, means the first device.
struct ThreadDevice {
    uint64_t service = 0;
    size_t index = 0;
};
thread_local ThreadDevice threadDevice;

} // namespace

Direct3DService::Direct3DService(System::IniFile& settings, const System::IniFile& options,
                                 WarningBox warningBox)
    : config(settings), id_(nextServiceId++) {
    auto first = std::make_unique<Slot>();
    first->device =
        gpuCall("D3D11CreateDevice", constructorPlace, [] { return std::make_unique<Gpu::Device>(); });
    first->context =
        gpuCall("D3D11CreateDevice", constructorPlace, [&] { return makeContext(*first->device); });
    slots_[0] = std::move(first);
    // Until this store `device` and `context` give null, so logCapabilities() must come later. The
    // release order pairs with the acquire in deviceCount(): a thread that sees the count also
    // sees the slot.
    count_.store(1, std::memory_order_release);
    System::Log::info(constructorPlace, "D3D feature level : 0x%08x", featureLevel11_1);

    const auto section = options.findSection("Config");
    pixelFormat = uint32_t(section.findValue("PixelFormat").toIntOr(10));
    maskFormat = uint32_t(section.findValue("MaskFormat").toIntOr(65));
    shadowBufferSize = uint32_t(section.findValue("ShadowBufferSize").toInt());
    frameSampleDesc = {1, 0};
    logCapabilities(warningBox);
    YUVformat::InitializeColorTable(options);
    provider.emplace(*this);
}

Direct3DService::~Direct3DService() {
    // Get() must stop finding the service before its devices go; the flush then still has every
    // context to work with.
    provider.reset();
    flushAtExit();
    // Counts down, last device first: three devices go as 2, 1, 0. Each context goes before the
    // device it was made on.
    for (size_t i = deviceCount(); i-- > 0;) {
        slots_[i]->context.reset();
        slots_[i]->device.reset();
    }
}

// What was recorded last still reaches the devices; a device that fails now has nobody left to tell.
void Direct3DService::flushAtExit() noexcept {
    for (size_t i = 0; i < deviceCount(); ++i) {
        // Caught inside the loop, so one failing device does not keep the others from being
        // flushed. Anything but a Gpu::Failure would end the process, as the function is noexcept.
        try {
            Gpu::Context::Scope scope(*slots_[i]->context);
            slots_[i]->context->flush();
        } catch (const Gpu::Failure& failure) {
            System::Log::verbose("Media::Direct3DService::~Direct3DService", "%s", failure.what());
        }
    }
}

// The device's work moving on counts as the waiting thread's: a wait for a frame's read-back sees the
// frame's drawing go by piece by piece.
std::unique_ptr<Gpu::Context> Direct3DService::makeContext(Gpu::Device& device) const {
    // Every context gets the same drawLock_, which is what lets a scope on one device guard the
    // bind caches of all.
    return std::make_unique<Gpu::Context>(device, drawLock_, System::markProgress);
}

Direct3DService& Direct3DService::Get() {
    return System::service<Direct3DService>();
}

size_t Direct3DService::openDevices(size_t count) {
    // Begins at the devices already there, so a smaller count changes nothing and 20 stops at 8.
    for (size_t i = deviceCount(); i < std::min(count, MaxDevices); ++i) {
        try {
            auto slot = std::make_unique<Slot>();
            slot->device = std::make_unique<Gpu::Device>();
            slot->context = makeContext(*slot->device);
            slots_[i] = std::move(slot);
            count_.store(i + 1, std::memory_order_release);
        } catch (const Gpu::Failure& failure) {
            System::Log::warn("Media::Direct3DService::openDevices", "device %zu did not start: %s", i + 1,
                              failure.what());
            // Stopping here leaves no gap below count_. With one device running and four asked
            // for, a failure of the third returns 2.
            break;
        }
    }
    return deviceCount();
}

const Direct3DService::Slot& Direct3DService::slotOfThisThread() const {
    return *slots_[deviceIndex()];
}

size_t Direct3DService::deviceIndex() const {
    const ThreadDevice& chosen = threadDevice;
    // A choice made for another service, or an index of 3 when there are two devices, falls back
    // to device 0.
    return chosen.service == id_ && chosen.index < deviceCount() ? chosen.index : 0;
}

void Direct3DService::useDevice(size_t index) const {
    // The index is stored unchecked; deviceIndex() tests it at each use. Only the thread's own
    // variable changes, hence the const.
    threadDevice = {id_, index};
}

// The old pair is saved whole, service id included, before it is overwritten, so nested uses
// unwind to the outer choice.
Direct3DService::UseDevice::UseDevice(const Direct3DService& service, size_t index)
    : service_(threadDevice.service), index_(threadDevice.index) {
    service.useDevice(index);
}

Direct3DService::UseDevice::~UseDevice() {
    // Writes the variable of the thread that runs it, so the object must end on the thread that
    // made it.
    threadDevice = {service_, index_};
}

BindCache& Direct3DService::cache() {
    // Asks the context of the same device whose cache is returned, as both go by deviceIndex().
    assert(context->heldByThisThread() && "the bind cache is used without a draw scope");
    return slots_[deviceIndex()]->cache;
}

void Direct3DService::logCapabilities(const WarningBox& warningBox) {
    const int rovs = device->rasterizerOrderedViewsSupported() ? 1 : 0;
    System::Log::info(constructorPlace, "D3D ROVsSupported : %d", rovs);
    if (!rovs) {
        // The warning goes to the box or to the log, not both; start-up continues either way.
        if (warningBox)
            warningBox(rovWarning);
        else
            System::Log::warn(constructorPlace, u"%s", rovWarning);
    }
    for (const auto& check : startupFormatChecks) {
        const int supported = device->textureSupported(Dxgi::toGpu(check.format)) ? 1 : 0;
        System::Log::info(constructorPlace, "D3D %s Texture2D Supported : %d", check.name, supported);
    }
}

void Direct3DService::setRenderTarget(RenderBuffer& buffer) {
    bindRenderTarget(*context, buffer, {});
    buffer.dropOneColour();
}

void Direct3DService::setRenderTarget(ResourceBuffer& buffer) {
    bindRenderTarget(*context, buffer, {});
    // The buffer is marked when it is bound, whether or not a draw follows.
    buffer.markWritten();
}

void Direct3DService::setRenderTargetAndUnorderedAccessViews(RenderBuffer& buffer, uint32_t count,
                                                             const std::shared_ptr<Gpu::View>* views) {
    // `views` must point to `count` pointers in a row; with 0 this binds like the plain
    // setRenderTarget().
    bindRenderTarget(*context, buffer, std::span(views, count));
    buffer.dropOneColour();
}

void Direct3DService::setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer) {
    // The view is made on first use and kept in the buffer, so later binds reuse it.
    if (!buffer.unorderedAccessView)
        buffer.createUnorderedAccessView();
    context->setComputeUnorderedAccess(slot, buffer.unorderedAccessView);
    buffer.markWritten();
}

void Direct3DService::drawVertexBuffer(VertexBufferCommon& buffer) {
    // Any topology other than TriangleList is drawn as a strip.
    const auto topology = buffer.topology == VertexBufferCommon::TriangleList ? Gpu::Topology::TriangleList
                                                                              : Gpu::Topology::TriangleStrip;
    context->setVertexBuffer(buffer.buffer, buffer.stride, topology);
    context->draw(buffer.count, 0);
}

void Direct3DService::drawVertices(const void* vertices) {
    VertexBufferCommon triangle;
    // Reads 3 * 28 = 84 bytes from `vertices`. A strip of three vertices is one triangle. The
    // vertex buffer is made anew for each call.
    triangle.create(vertices, 3, 28);
    triangle.topology = VertexBufferCommon::TriangleStrip;
    drawVertexBuffer(triangle);
}

} // namespace Media
