#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>

namespace System {

// A process-wide service reached through one global instance. Start-up makes it with create() and
// teardown gives it back with release(); creates are counted and the last release destroys it. A service
// made as a plain object (a test's fixture) is the instance while its Registration lives; T holds a
// Registration of itself either way. One instance at a time.
// create and release run on the UI thread; find and get on any thread (the pointer is atomic).
template <typename T> class Singleton {
public:
    // The first call makes the instance; later calls only count one more holder.
    template <typename... Args> static T& create(Args&&... args) {
        if (s_count == 0)
            s_owned = std::make_unique<T>(std::forward<Args>(args)...);
        ++s_count;
        return *s_owned;
    }

    // The last release destroys the instance that create made; a release without a create does nothing.
    static void release() noexcept {
        if (s_count == 0 || --s_count > 0)
            return;
        s_owned.reset();
    }

    // Fails with "singleton instance not created." when there is no instance.
    static T& get() {
        T* instance = find();
        if (!instance)
            throw std::runtime_error("singleton instance not created.");
        return *instance;
    }

    // Null when there is no instance.
    static T* find() noexcept { return s_instance.load(std::memory_order_acquire); }

    // A member of T: makes the object the instance for the member's life.
    class Registration {
    public:
        explicit Registration(T& instance) : m_instance(&instance) {
            s_instance.store(m_instance, std::memory_order_release);
        }
        ~Registration() {
            // A later object may have taken the place; it keeps it.
            T* expected = m_instance;
            s_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        T* m_instance;
    };

private:
    inline static std::atomic<T*> s_instance{nullptr};
    inline static std::unique_ptr<T> s_owned;
    inline static int s_count = 0;
};

} // namespace System
