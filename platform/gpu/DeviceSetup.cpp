// Making the device: the instance, the choice of physical device, the logical device and the one
// descriptor set layout that every pipeline shares.
#include "platform/gpu/Native.h"
#include "platform/gpu/PipelineCache.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <mutex>
#include <string_view>

namespace Gpu {

namespace {

// One handler for the whole process, kept without a lock, so it is to be set while no device is
// being made or reporting.
Device::MessageHandler& validationHandler() {
    static Device::MessageHandler handler;
    return handler;
}

// Vulkan may call this from several threads at once, so the handler must cope with that.
VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    auto& handler = validationHandler();
    if (handler && data && data->pMessage)
        handler(data->pMessage);
    // False lets the Vulkan call that raised the message go on; true would ask the layer to abort
    // it.
    return VK_FALSE;
}

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(), [&](const VkExtensionProperties& p) {
        return std::strcmp(p.extensionName, name) == 0;
    });
}

// Asks twice, as Vulkan lists are read: first for the count, then for the entries.
std::vector<VkExtensionProperties> deviceExtensions(VkPhysicalDevice device) {
    uint32_t count = 0;
    check(vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr),
          "vkEnumerateDeviceExtensionProperties");
    std::vector<VkExtensionProperties> list(count);
    check(vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data()),
          "vkEnumerateDeviceExtensionProperties");
    // The second call writes back how many entries it filled, which may be fewer than announced.
    list.resize(count);
    return list;
}

// What the device must have: Vulkan 1.3, push descriptors, robust image access with null
// descriptors, dual-source blending and wireframe fill.
bool suitable(VkPhysicalDevice device) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    // Tested first because the rest of the device setup relies on what Vulkan 1.3 made core, such
    // as dynamic rendering.
    if (properties.apiVersion < VK_API_VERSION_1_3)
        return false;
    auto extensions = deviceExtensions(device);
    if (!hasExtension(extensions, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME) ||
        !hasExtension(extensions, VK_EXT_ROBUSTNESS_2_EXTENSION_NAME))
        return false;
    VkPhysicalDeviceFeatures features;
    vkGetPhysicalDeviceFeatures(device, &features);
    // `createLogicalDevice` switches these three on, and asking for a feature the device lacks
    // makes device creation fail. A feature dropped or added there should be matched here.
    return features.dualSrcBlend && features.fillModeNonSolid && features.fragmentStoresAndAtomics;
}

// Lower is better. Types without a case of their own come last but can still be chosen.
int rank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 3;
    default:
        return 4;
    }
}

// Drivers keep memory in their globals until the process ends; unloading them when the instance goes
// turns that memory into leak reports and frees nothing worth having. Loaded drivers stay loaded.
void keepDriversLoaded() {
    // To be called once the instance exists, since that is when the Vulkan loader has brought the
    // drivers in.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The main program is listed with an empty name, which the search below passes over.
            // For a driver, `RTLD_NOLOAD` makes `dlopen` load nothing new and just add the
            // no-delete mark to the library already present; the handle is not needed afterwards.
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("libvulkan_") != std::string_view::npos)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero tells `dl_iterate_phdr` to go on to the next library.
            return 0;
        },
        nullptr);
}

// A CPU rasterizer's pictures live in the process's heap. Freed, the heap keeps frame-sized blocks in the
// arena of the thread that freed them, so that with many frame lanes the peak grew by hundreds of MB a
// device; blocks of a megabyte and more are mapped on their own instead and go back when freed.
void returnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
    static std::once_flag once;
    // The setting holds for the whole process, so once is enough however many devices are made.
    // Setting it by hand also stops glibc from raising the threshold by itself as large blocks are
    // freed.
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

} // namespace

void Device::setValidationHandler(MessageHandler handler) {
    // An empty handler turns validation off for devices made later. Those already running with the
    // layer look the handler up at each message and drop the message when there is none.
    validationHandler() = std::move(handler);
}

// The steps build on each other: the physical device comes from the instance, the logical device
// from the physical one, and the pipeline cache is made once the layouts exist. `enlist` comes
// last, so that `forgetShader` on another thread cannot meet a half-made device.
Device::Native::Native() {
    try {
        createInstance();
        pickPhysicalDevice();
        createLogicalDevice();
        createLayouts();
        pipelines = std::make_unique<PipelineCache>(*this);
        enlist();
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so what was made up to
        // here is released by hand.
        release();
        throw;
    }
}

void Device::Native::createInstance() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "zelto2";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo create{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    create.pApplicationInfo = &app;

    // Read once, so that the instance and the messenger below are made by the same decision.
    const bool validate = static_cast<bool>(validationHandler());
    const char* layer = "VK_LAYER_KHRONOS_validation";
    const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messengerInfo.pfnUserCallback = onValidationMessage;
    if (validate) {
        create.enabledLayerCount = 1;
        create.ppEnabledLayerNames = &layer;
        create.enabledExtensionCount = 1;
        create.ppEnabledExtensionNames = &extension;
        // A messenger can exist only between the instance's creation and its end. Chained here,
        // the same settings also report on `vkCreateInstance` and `vkDestroyInstance` themselves.
        create.pNext = &messengerInfo;
    }
    VkResult result = vkCreateInstance(&create, nullptr, &instance);
    // The usual result on a machine without a driver, so it gets a message of its own instead of
    // the general check.
    if (result == VK_ERROR_INCOMPATIBLE_DRIVER)
        throw Failure("vkCreateInstance", result, "no Vulkan driver");
    check(result, "vkCreateInstance");
    keepDriversLoaded();
    if (!validate)
        return;
    // Extension functions are fetched by name from the instance. When the lookup finds nothing the
    // device runs without a messenger, and `release` skips it.
    auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (createMessenger)
        check(createMessenger(instance, &messengerInfo, nullptr, &messenger),
              "vkCreateDebugUtilsMessengerEXT");
}

void Device::Native::pickPhysicalDevice() {
    uint32_t count = 0;
    check(vkEnumeratePhysicalDevices(instance, &count, nullptr), "vkEnumeratePhysicalDevices");
    std::vector<VkPhysicalDevice> devices(count);
    check(vkEnumeratePhysicalDevices(instance, &count, devices.data()), "vkEnumeratePhysicalDevices");
    // Any number above the worst rank, 4, will do, so that the first suitable device is taken.
    int best = 99;
    for (auto candidate : devices) {
        if (!suitable(candidate))
            continue;
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        // Equal ranks do not replace the choice, so the first of its kind stays. An integrated, a
        // discrete and a second discrete device rank 1, 0, 0, and the middle one is picked.
        if (rank(properties.deviceType) >= best)
            continue;
        best = rank(properties.deviceType);
        physical = candidate;
    }
    if (!physical)
        throw Failure("vkEnumeratePhysicalDevices", resultUnsupported, "no suitable Vulkan 1.3 device");

    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physical, &properties);
    info.name = properties.deviceName;
    info.apiVersion = properties.apiVersion;
    info.cpuRasterizer = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    // Done before the logical device exists, so that the pictures allocated later fall under the
    // new threshold.
    if (info.cpuRasterizer)
        returnLargeBlocksToTheSystem();
    info.maxTextureSize = std::min(properties.limits.maxImageDimension2D, maxTextureSize);
    info.fragmentShaderInterlock =
        hasExtension(deviceExtensions(physical), VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME);
    // At least 16 bytes even where the device allows less: a limit of 4 gives 16, a limit of 64
    // stays 64. Both are powers of two, so the larger is a multiple of the smaller.
    uniformAlignment =
        std::max<uint32_t>(16, static_cast<uint32_t>(properties.limits.minUniformBufferOffsetAlignment));
    // Kept for `memoryType` and `importHostMemory`, which search it at each allocation.
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);

    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, nullptr);
    std::vector<VkQueueFamilyProperties> list(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, list.data());
    for (uint32_t i = 0; i < families; ++i) {
        // One queue takes draws, dispatches and uploads alike, so a single family must offer both
        // graphics and compute.
        const auto need = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
        if ((list[i].queueFlags & need) == need) {
            queueFamily = i;
            // Success leaves the function here; anything placed after the loop would run just when
            // no family fits.
            return;
        }
    }
    throw Failure("vkGetPhysicalDeviceQueueFamilyProperties", resultUnsupported, "no graphics queue");
}

void Device::Native::createLogicalDevice() {
    float priority = 1;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkPhysicalDeviceRobustness2FeaturesEXT robustness{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    robustness.robustImageAccess2 = VK_TRUE;
    // Allows a slot with nothing bound to be given a null descriptor, where Vulkan would otherwise
    // demand a valid one.
    robustness.nullDescriptor = VK_TRUE;
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    features13.dynamicRendering = VK_TRUE;
    features13.synchronization2 = VK_TRUE;
    features13.robustImageAccess = VK_TRUE;
    features13.maintenance4 = VK_TRUE;
    features13.shaderDemoteToHelperInvocation = VK_TRUE;
    features13.pNext = &robustness;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.features.dualSrcBlend = VK_TRUE;
    features.features.fillModeNonSolid = VK_TRUE;
    features.features.fragmentStoresAndAtomics = VK_TRUE;
    features.features.shaderStorageImageWriteWithoutFormat = VK_TRUE;
    features.features.independentBlend = VK_TRUE;
    // The chain runs from `features` through `features13` to `robustness`. All three are locals
    // that must live until `vkCreateDevice` returns, and with the core features passed this way
    // `pEnabledFeatures` has to stay null.
    features.pNext = &features13;

    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME,
                                           VK_EXT_ROBUSTNESS_2_EXTENSION_NAME};
    // Read-back copies straight into the caller's memory where the device can import it.
    const bool hostImport =
        hasExtension(deviceExtensions(physical), VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
    // Optional, unlike the two above: without it read-backs go through staging memory.
    if (hostImport)
        extensions.push_back(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
    VkDeviceCreateInfo create{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    create.pNext = &features;
    create.queueCreateInfoCount = 1;
    create.pQueueCreateInfos = &queueInfo;
    create.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    create.ppEnabledExtensionNames = extensions.data();
    require("vkCreateDevice", [&] { return vkCreateDevice(physical, &create, nullptr, &device); });
    if (hostImport) {
        VkPhysicalDeviceExternalMemoryHostPropertiesEXT host{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT};
        VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        properties.pNext = &host;
        vkGetPhysicalDeviceProperties2(physical, &properties);
        hostPointerProperties = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
            vkGetDeviceProcAddr(device, "vkGetMemoryHostPointerPropertiesEXT"));
        // The alignment doubles as the switch for host import, so it is set only when the function
        // needed for it was found.
        if (hostPointerProperties)
            hostImportAlignment = static_cast<size_t>(host.minImportedHostPointerAlignment);
    }
    vkGetDeviceQueue(device, queueFamily, 0, &queue);
    pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(device, "vkCmdPushDescriptorSetKHR"));
    // Fatal, because the descriptor set layout is made for pushed descriptors and there is no
    // other path for binding.
    if (!pushDescriptorSet)
        throw Failure("vkGetDeviceProcAddr", resultUnsupported, "no vkCmdPushDescriptorSetKHR");

    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // The buffers are short-lived and are reset one by one rather than with the whole pool.
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = queueFamily;
    check(vkCreateCommandPool(device, &pool, nullptr, &uploadPool), "vkCreateCommandPool");
}

void Device::Native::createLayouts() {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Adds `count` bindings numbered upward from `base`: a base of 8 with a count of 3 gives 8, 9
    // and 10. Numbers must be unique within the layout, so one range has to end before the next
    // begins. Every binding is visible to all stages, which lets graphics and compute pipelines
    // share the layout.
    auto range = [&](uint32_t base, uint32_t count, VkDescriptorType type) {
        for (uint32_t i = 0; i < count; ++i)
            bindings.push_back({base + i, type, 1, VK_SHADER_STAGE_ALL, nullptr});
    };
    range(Binding::constantBuffer, Binding::constantBufferCount, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    // A second range for constant buffers, as one set serves the stages together and the same slot
    // number may hold different buffers in two of them.
    range(Binding::vertexConstantBuffer, Binding::constantBufferCount, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    range(Binding::texture, Binding::textureCount, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    range(Binding::sampler, Binding::samplerCount, VK_DESCRIPTOR_TYPE_SAMPLER);
    range(Binding::storageImage, Binding::storageImageCount, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);

    VkDescriptorSetLayoutCreateInfo set{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // Descriptors are written straight into the command buffer, with no pool or sets to manage. In
    // return the bindings together must stay within the device's `maxPushDescriptors`.
    set.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    set.bindingCount = static_cast<uint32_t>(bindings.size());
    set.pBindings = bindings.data();
    check(vkCreateDescriptorSetLayout(device, &set, nullptr, &setLayout), "vkCreateDescriptorSetLayout");

    VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &setLayout;
    check(vkCreatePipelineLayout(device, &layout, nullptr, &pipelineLayout), "vkCreatePipelineLayout");

    // As a device without a sampler in the slot would read.
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    check(vkCreateSampler(device, &sampler, nullptr, &defaultSampler), "vkCreateSampler");
}

// Serves both the destructor and a constructor that failed partway. Handles not yet made are null,
// which the Vulkan destroy calls ignore, and the device, messenger and instance are nulled once
// gone, so a second call does nothing more.
void Device::Native::release() {
    // First of all, so that no other thread can reach the shader modules and pipelines while they
    // are taken down.
    delist();
    if (device) {
        // Nothing may be pending when the objects go; a lost device has nothing pending either.
        vkDeviceWaitIdle(device);
        // The buffers go while the device still exists, since their memory belongs to it.
        stagingPool.clear();
        // Covers just the parked blocks. Memory still held by a texture is not in this list, so
        // textures have to go before their device.
        for (const FreeBlock& block : freeTextureMemory)
            vkFreeMemory(device, block.memory, nullptr);
        freeTextureMemory.clear();
        pipelines.reset();
        for (const auto& [id, modules] : shaderModules)
            destroyModules(modules);
        shaderModules.clear();
        for (const auto& [kind, made] : samplers)
            vkDestroySampler(device, made, nullptr);
        samplers.clear();
        vkDestroySampler(device, defaultSampler, nullptr);
        vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        vkDestroyCommandPool(device, uploadPool, nullptr);
        vkDestroyDevice(device, nullptr);
        device = VK_NULL_HANDLE;
    }
    // Kept until the device is gone, so that messages about its destruction still arrive, but
    // destroyed before the instance it belongs to.
    if (messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy)
            destroy(instance, messenger, nullptr);
        messenger = VK_NULL_HANDLE;
    }
    if (instance) {
        vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
    }
}

Device::Native::~Native() {
    release();
}

} // namespace Gpu
