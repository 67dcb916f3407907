/*
 * Plays interleaved float stereo through OpenAL functions looked up at run time, so no OpenAL
 * library is needed at link time. loadLibrary fills one process-wide record that Device, Source
 * and the Testing functions read without a lock. It must succeed before a Device is constructed,
 * and a Device must exist before a Source and outlive it. Source moves buffer names in a circle:
 * queue fills a spare one, releaseProcessed takes back those played, and the next queue uses them
 * again. Failed steps throw Failure, while the destructors throw nothing.
 */
#include "platform/audio/Output.h"

// Only the types and constants: every function comes through dlsym.
#define AL_NO_PROTOTYPES
#define ALC_NO_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <dlfcn.h>
#include <utility>

namespace Platform::Audio {

namespace {

// The entry points, found once and kept with the library for the life of the process.
struct Api {
    // A pointer added to this table also needs its line in findAll; otherwise it stays null
    // although loadLibrary succeeds.
    LPALCOPENDEVICE alcOpenDevice;
    LPALCCLOSEDEVICE alcCloseDevice;
    LPALCCREATECONTEXT alcCreateContext;
    LPALCDESTROYCONTEXT alcDestroyContext;
    LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
    LPALCGETERROR alcGetError;
    LPALCGETPROCADDRESS alcGetProcAddress;
    LPALGETERROR alGetError;
    LPALISEXTENSIONPRESENT alIsExtensionPresent;
    LPALGENSOURCES alGenSources;
    LPALDELETESOURCES alDeleteSources;
    LPALSOURCEI alSourcei;
    LPALSOURCEF alSourcef;
    LPALGETSOURCEI alGetSourcei;
    LPALGETSOURCEF alGetSourcef;
    LPALSOURCEPLAY alSourcePlay;
    LPALSOURCEPAUSE alSourcePause;
    LPALSOURCESTOP alSourceStop;
    LPALGENBUFFERS alGenBuffers;
    LPALDELETEBUFFERS alDeleteBuffers;
    LPALBUFFERDATA alBufferData;
    LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers;
    LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers;
};

// A non-null handle means that api is completely filled, because loadLibrary sets the two together
// after the last name is found.
struct Loaded {
    std::string libraryName = "libopenal.so.1";
    void* handle = nullptr;
    Api api{};
    uint32_t loopbackRate = 0;
    ALCdevice* loopbackDevice = nullptr; // the open loopback device, for Testing::render
    bool deviceOpen = false;
    std::function<void()> beforeOpen;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

const Api& api() {
    assert(loaded().handle && "the library is loaded before any device");
    return loaded().api;
}

// The pointer type is deduced from the field passed in, so the cast follows the field's
// declaration. The compiler can't check that the name string fits it.
template <typename Function> bool find(void* handle, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// Stops at the first missing name and leaves the later fields unset, so the caller must discard
// the table on false.
bool findAll(void* handle, Api& a) {
    return find(handle, a.alcOpenDevice, "alcOpenDevice") &&
           find(handle, a.alcCloseDevice, "alcCloseDevice") &&
           find(handle, a.alcCreateContext, "alcCreateContext") &&
           find(handle, a.alcDestroyContext, "alcDestroyContext") &&
           find(handle, a.alcMakeContextCurrent, "alcMakeContextCurrent") &&
           find(handle, a.alcGetError, "alcGetError") &&
           find(handle, a.alcGetProcAddress, "alcGetProcAddress") &&
           find(handle, a.alGetError, "alGetError") &&
           find(handle, a.alIsExtensionPresent, "alIsExtensionPresent") &&
           find(handle, a.alGenSources, "alGenSources") &&
           find(handle, a.alDeleteSources, "alDeleteSources") && find(handle, a.alSourcei, "alSourcei") &&
           find(handle, a.alSourcef, "alSourcef") && find(handle, a.alGetSourcei, "alGetSourcei") &&
           find(handle, a.alGetSourcef, "alGetSourcef") && find(handle, a.alSourcePlay, "alSourcePlay") &&
           find(handle, a.alSourcePause, "alSourcePause") && find(handle, a.alSourceStop, "alSourceStop") &&
           find(handle, a.alGenBuffers, "alGenBuffers") &&
           find(handle, a.alDeleteBuffers, "alDeleteBuffers") &&
           find(handle, a.alBufferData, "alBufferData") &&
           find(handle, a.alSourceQueueBuffers, "alSourceQueueBuffers") &&
           find(handle, a.alSourceUnqueueBuffers, "alSourceUnqueueBuffers");
}

// Throws the pending OpenAL error, if any, as the failure of `what`.
void check(const char* what) {
    // Reading the error also clears it. An error left unread by an earlier call would be reported
    // here under the wrong name, so each step reads its own.
    const ALenum error = api().alGetError();
    if (error != AL_NO_ERROR) {
        throw Failure(what, Failure::Origin::OpenAl, error);
    }
}

[[noreturn]] void throwDeviceError(const char* what, ALCdevice* device) {
    // Device is null when opening failed, since there is then no device to ask. The fallback keeps
    // the Failure from carrying the "no error" code.
    const ALCenum error = api().alcGetError(device);
    throw Failure(what, Failure::Origin::OpenAl, error != ALC_NO_ERROR ? error : ALC_INVALID_DEVICE);
}

template <typename Function> Function deviceFunction(const char* name) {
    // Extension functions are asked for through alcGetProcAddress rather than dlsym, so a library
    // without them still loads and only the loopback paths fail.
    auto function = reinterpret_cast<Function>(api().alcGetProcAddress(nullptr, name));
    if (!function) {
        throw Failure(name, Failure::Origin::Library, ENOSYS);
    }
    return function;
}

ALCdevice* openLoopback(uint32_t rate) {
    auto open = deviceFunction<LPALCLOOPBACKOPENDEVICESOFT>("alcLoopbackOpenDeviceSOFT");
    auto supported = deviceFunction<LPALCISRENDERFORMATSUPPORTEDSOFT>("alcIsRenderFormatSupportedSOFT");
    ALCdevice* device = open(nullptr);
    if (!device) {
        throwDeviceError("alcLoopbackOpenDeviceSOFT", nullptr);
    }
    // Checked before any context exists. The device must be closed here because no Device object
    // owns it yet.
    if (!supported(device, static_cast<ALCsizei>(rate), ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        api().alcCloseDevice(device);
        throw Failure("alcIsRenderFormatSupportedSOFT", Failure::Origin::OpenAl, ALC_INVALID_VALUE);
    }
    return device;
}

} // namespace

void loadLibrary() {
    Loaded& state = loaded();
    if (state.handle) {
        return;
    }
    // RTLD_NOW makes unresolved symbols fail at this call instead of in the middle of playback;
    // RTLD_LOCAL keeps the library's names from resolving symbols of libraries loaded later.
    void* handle = dlopen(state.libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        throw Failure(dlerror(), Failure::Origin::Library, ENOENT);
    }
    // Filled locally and published only when complete, so a failure leaves the handle null and the
    // next call starts afresh.
    Api found{};
    if (!findAll(handle, found)) {
        dlclose(handle);
        throw Failure("missing OpenAL entry point", Failure::Origin::Library, ENOSYS);
    }
    state.handle = handle;
    state.api = found;
}

Device::Device() {
    // Runs before the loopback rate is read, so a hook that calls useLoopback affects this very
    // opening, and one that throws leaves nothing to release.
    if (loaded().beforeOpen) {
        loaded().beforeOpen();
    }
    const uint32_t loopbackRate = loaded().loopbackRate;
    ALCdevice* device = loopbackRate ? openLoopback(loopbackRate) : api().alcOpenDevice(nullptr);
    if (!device) {
        throwDeviceError("alcOpenDevice", nullptr);
    }
    // Pairs of attribute and value, ended by 0. A loopback device has no output format of its own,
    // so the context must name it; the default device gets a null list instead.
    const ALCint loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                         ALC_STEREO_SOFT,
                                         ALC_FORMAT_TYPE_SOFT,
                                         ALC_FLOAT_SOFT,
                                         ALC_FREQUENCY,
                                         static_cast<ALCint>(loopbackRate),
                                         0};
    ALCcontext* context = api().alcCreateContext(device, loopbackRate ? loopbackAttributes : nullptr);
    if (!context || !api().alcMakeContextCurrent(context)) {
        // The error is read before the device is closed, as it belongs to that device. The
        // destructor doesn't run when a constructor throws, so both handles are released by hand.
        const ALCenum error = api().alcGetError(device);
        if (context) {
            api().alcDestroyContext(context);
        }
        api().alcCloseDevice(device);
        throw Failure("alcCreateContext", Failure::Origin::OpenAl,
                      error != ALC_NO_ERROR ? error : ALC_INVALID_CONTEXT);
    }
    device_ = device;
    context_ = context;
    loaded().deviceOpen = true;
    if (loopbackRate) {
        loaded().loopbackDevice = device;
    }
}

Device::~Device() {
    loaded().deviceOpen = false;
    if (loaded().loopbackDevice == device_) {
        loaded().loopbackDevice = nullptr;
    }
    // The order matters: a context is released from current before it is destroyed, and a device
    // can't be closed while it still has contexts.
    api().alcMakeContextCurrent(nullptr);
    api().alcDestroyContext(static_cast<ALCcontext*>(context_));
    api().alcCloseDevice(static_cast<ALCdevice*>(device_));
}

Source::Source() {
    api().alGetError(); // a stale error belongs to no step of ours
    if (!api().alIsExtensionPresent("AL_EXT_FLOAT32")) {
        throw Failure("AL_EXT_FLOAT32", Failure::Origin::OpenAl, AL_INVALID_ENUM);
    }
    ALuint id = 0;
    api().alGenSources(1, &id);
    check("alGenSources");
    id_ = id;
    // Stereo goes to the two output channels as it is, without panning or virtualisation.
    if (api().alIsExtensionPresent("AL_SOFT_direct_channels")) {
        api().alSourcei(id_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    // Position is measured from the listener, so the source stays with it wherever the listener
    // is.
    api().alSourcei(id_, AL_SOURCE_RELATIVE, AL_TRUE);
    // Covers both alSourcei calls above. The source is deleted here because ~Source won't run
    // after a throw.
    const ALenum error = api().alGetError();
    if (error != AL_NO_ERROR) {
        api().alDeleteSources(1, &id_);
        throw Failure("alSourcei", Failure::Origin::OpenAl, error);
    }
}

Source::~Source() {
    api().alSourceStop(id_);
    // Detaching comes before deletion, since OpenAL refuses to delete a buffer that is still
    // attached to a source.
    api().alSourcei(id_, AL_BUFFER, 0);
    api().alDeleteSources(1, &id_);
    spare_.insert(spare_.end(), queued_.begin(), queued_.end());
    if (!spare_.empty()) {
        api().alDeleteBuffers(static_cast<ALsizei>(spare_.size()), spare_.data());
    }
    // Discards whatever the cleanup raised, so that the next check doesn't report it.
    api().alGetError();
}

void Source::play() {
    // On a source that is already playing, OpenAL starts again from the beginning of the queue, so
    // callers that only want to keep it going should ask playing() first.
    api().alSourcePlay(id_);
    check("alSourcePlay");
}

void Source::pause() {
    api().alSourcePause(id_);
    check("alSourcePause");
}

bool Source::playing() const {
    ALint state = AL_INITIAL;
    api().alGetSourcei(id_, AL_SOURCE_STATE, &state);
    check("alGetSourcei");
    // False when paused and also when the queue ran dry, because OpenAL then stops the source by
    // itself.
    return state == AL_PLAYING;
}

void Source::setGain(float gain) {
    api().alSourcef(id_, AL_GAIN, gain);
    check("alSourcef");
}

float Source::gain() const {
    ALfloat gain = 0;
    api().alGetSourcef(id_, AL_GAIN, &gain);
    check("alGetSourcef");
    return gain;
}

void Source::queue(const void* frames, uint32_t bytes, uint32_t rate) {
    ALuint buffer = 0;
    // Reusing names keeps the number of buffers near the longest queue so far instead of growing
    // with every block.
    if (spare_.empty()) {
        api().alGenBuffers(1, &buffer);
        check("alGenBuffers");
    } else {
        buffer = spare_.back();
        spare_.pop_back();
    }
    // A frame is two 4-byte floats, so 480 frames are 3840 bytes; bytes must be a multiple of 8.
    api().alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, frames, static_cast<ALsizei>(bytes),
                       static_cast<ALsizei>(rate));
    ALenum error = api().alGetError();
    if (error == AL_NO_ERROR) {
        api().alSourceQueueBuffers(id_, 1, &buffer);
        error = api().alGetError();
    }
    if (error == AL_NO_ERROR) {
        queued_.push_back(buffer);
        return;
    }
    // The name goes back to the spares even on failure, so it is reused or deleted later rather
    // than lost.
    spare_.push_back(buffer);
    throw Failure("alSourceQueueBuffers", Failure::Origin::OpenAl, error);
}

uint32_t Source::releaseProcessed() {
    ALint processed = 0;
    api().alGetSourcei(id_, AL_BUFFERS_PROCESSED, &processed);
    check("alGetSourcei");
    if (processed > 0) {
        std::vector<ALuint> played(static_cast<std::size_t>(processed));
        api().alSourceUnqueueBuffers(id_, processed, played.data());
        check("alSourceUnqueueBuffers");
        // The source plays in queue order, so the played ones are the oldest.
        assert(std::equal(played.begin(), played.end(), queued_.begin()));
        // With 5 blocks queued and 2 played, the 2 oldest names move to spare_ and 3 is returned.
        queued_.erase(queued_.begin(), queued_.begin() + processed);
        spare_.insert(spare_.end(), played.begin(), played.end());
    }
    return static_cast<uint32_t>(queued_.size());
}

void Source::clear() {
    // Stopping comes first because OpenAL rejects a change of AL_BUFFER on a playing or paused
    // source.
    api().alSourceStop(id_);
    check("alSourceStop");
    // Also drops the buffers of a source that never started, which count as not played.
    api().alSourcei(id_, AL_BUFFER, 0);
    check("alSourcei");
    spare_.insert(spare_.end(), queued_.begin(), queued_.end());
    queued_.clear();
}

namespace Testing {

void setLibraryName(std::string name) {
    Loaded& state = loaded();
    assert(!state.deviceOpen && "no device is open");
    // Forgets a library loaded under the old name (dlopen counts references, so nothing is unloaded).
    if (name != state.libraryName) {
        // A null handle makes the next loadLibrary open the new name; with an unchanged name the
        // loaded table stays in use.
        state.handle = nullptr;
    }
    state.libraryName = std::move(name);
}

void useLoopback(uint32_t rate) {
    // Read when a Device is constructed, so one already open keeps its rate.
    loaded().loopbackRate = rate;
}

void render(float* out, uint32_t frames) {
    ALCdevice* device = loaded().loopbackDevice;
    assert(device && "a loopback device is open");
    // Mixing happens only in this call, so on a loopback device the queue advances by the frames
    // rendered here, not by the clock.
    deviceFunction<LPALCRENDERSAMPLESSOFT>("alcRenderSamplesSOFT")(device, out,
                                                                   static_cast<ALCsizei>(frames));
}

void setBeforeOpen(std::function<void()> hook) {
    loaded().beforeOpen = std::move(hook);
}

} // namespace Testing

} // namespace Platform::Audio
