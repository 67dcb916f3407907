#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace System {

// Objects let go on one thread and taken again on another, a few kept as spares. Playback makes large
// pictures on render threads and lets them go on the UI thread every frame: freeing them there made the
// allocator give memory back to the system, which waits for every thread faulting pages in and held the
// UI thread up to 10 ms. Any thread; what is handed out may outlive its owner's handle on the recycler.
template <typename T> class Recycler : public std::enable_shared_from_this<Recycler<T>> {
public:
    explicit Recycler(std::size_t kept) : kept_(kept) {}

    // A spare that `fits` accepts, or a new one from `make`. Spares it refuses go, on this thread.
    template <typename Fits, typename Make> std::shared_ptr<T> take(const Fits& fits, const Make& make) {
        std::vector<std::unique_ptr<T>> refused; // freed after the lock
        std::unique_ptr<T> item;
        {
            std::lock_guard lock(mutex_);
            const auto others =
                std::stable_partition(spares_.begin(), spares_.end(),
                                      [&](const std::unique_ptr<T>& spare) { return fits(*spare); });
            std::move(others, spares_.end(), std::back_inserter(refused));
            spares_.erase(others, spares_.end());
            if (!spares_.empty()) {
                item = std::move(spares_.back());
                spares_.pop_back();
            }
        }
        if (!item)
            item = make();
        return {item.release(), [self = this->shared_from_this()](T* given) { self->give(given); }};
    }

    std::size_t spares() const {
        std::lock_guard lock(mutex_);
        return spares_.size();
    }

private:
    void give(T* given) {
        std::unique_ptr<T> item(given); // freed after the lock when there are spares enough
        std::lock_guard lock(mutex_);
        if (spares_.size() < kept_)
            spares_.push_back(std::move(item));
    }

    const std::size_t kept_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<T>> spares_;
};

} // namespace System
