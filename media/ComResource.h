#pragma once

#include "core/Error.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Media {

// Holder of one device object and of the function that makes it on first use. A failed
// creation leaves the holder empty, so the next use tries again. `Name` gives the place text.
// Any thread may ask first (render and loader threads); one lock per object type guards `resource`.
template <typename T> class ComResource {
public:
    using Creator = std::function<void(std::shared_ptr<T>&)>;

    ComResource() = default;
    explicit ComResource(Creator creator) : creator(std::move(creator)) {}

    const std::shared_ptr<T>& createResource() {
        static std::recursive_mutex mutex; // a creator may make another object of the same type
        std::lock_guard lock(mutex);
        if (resource)
            return resource;
        if (!creator)
            throw System::Error::withNote(placeName().c_str(), "resource generator not set.");
        creator(resource);
        return resource;
    }

    std::shared_ptr<T> resource;
    Creator creator;

private:
    static std::string placeName() {
        return std::string("Media::ComResource<") + T::comName + ">::createResource";
    }
};

} // namespace Media
