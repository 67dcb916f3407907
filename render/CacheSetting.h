#pragma once

#include "core/Config.h"
#include "core/PreLoadCache.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Scene;
}
namespace System {
class IniFile;
}

namespace Cache {

// The four media caches share one key form: a file path (or ":" + track character + path, or "*" +
// scene id) and a frame, block or 0.
using ImageCacheKey = System::MediaCacheKey;
using AudioCacheKey = System::MediaCacheKey;
using ModelCacheKey = System::MediaCacheKey;
using WaveformCacheKey = System::MediaCacheKey;
template <typename Buffer>
using MediaCache = System::PreLoadCache<System::MediaCacheKey, Buffer, System::MediaCacheKeyHash>;

// Whether a cache path names a scene: "*" and the scene id.
bool isScenePath(const std::u16string& path);
// The scene a "*" path names in the open project, or null.
std::shared_ptr<Edit::Scene> findScenePath(const std::u16string& path);

// A cache's size in megabytes, one key of the settings group "Cache": read when the cache is made and
// written when it goes. UI thread.
class CacheSetting {
public:
    CacheSetting(System::IniFile& settings, const char* key, int32_t defaultMegabytes)
        : parameter_(group_, key, &megabytes, defaultMegabytes), binding_(group_, settings) {}

    int32_t megabytes = 0;

private:
    System::Config group_{"Cache"};
    System::Config::Int parameter_;
    System::Config::Binding binding_;
};

} // namespace Cache
