#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace System {

// How the layers reach services they cannot include: a typed slot per interface. An object that provides
// an interface holds a Provider of it for its lifetime; anyone finds the newest living provider with
// findService<I>() or service<I>(). A test double registered later shadows the real one until it goes.
//
//     class MoviePlayer : public Edit::PlaybackControl { System::Provider<Edit::PlaybackControl>
//     provider_{*this}; }; if (auto* playback = System::findService<Edit::PlaybackControl>())
//     playback->stopPlayback();
//
// Registration and removal may run on any thread and are serialised by a mutex; lookups are one atomic
// load. A provider must outlive every call made through the pointer it hands out: services go only after
// the threads that use them have stopped.
template <typename Interface> class Provider {
public:
    explicit Provider(Interface& instance) : m_instance(&instance) {
        std::lock_guard lock(slot().mutex);
        slot().stack.push_back(m_instance);
        slot().current.store(m_instance, std::memory_order_release);
    }
    ~Provider() {
        std::lock_guard lock(slot().mutex);
        auto& stack = slot().stack;
        // Providers may go in any order; the newest one still there becomes current.
        auto found = std::find(stack.rbegin(), stack.rend(), m_instance);
        if (found != stack.rend())
            stack.erase(std::next(found).base());
        slot().current.store(stack.empty() ? nullptr : stack.back(), std::memory_order_release);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // The newest living provider, or null.
    static Interface* find() noexcept { return slot().current.load(std::memory_order_acquire); }
    static bool provided() noexcept { return find() != nullptr; }

private:
    struct Slot {
        std::mutex mutex;
        std::vector<Interface*> stack; // guarded by mutex, oldest first
        std::atomic<Interface*> current{nullptr};
    };
    static Slot& slot() {
        static Slot s;
        return s;
    }

    Interface* m_instance;
};

// An interface that the program looks up somewhere, and whether a provider of it lives now.
struct LookedUpService {
    const std::type_info* type;
    bool (*provided)() noexcept;
};

// Every interface that the linked code looks up with findService, listed before main runs, so that a check
// of the running program finds one that nothing provides. Read it only once static initialisation is done.
inline std::vector<LookedUpService>& lookedUpServices() {
    static std::vector<LookedUpService> list;
    return list;
}

namespace Detail {
template <typename Interface> struct LookedUp {
    static inline const bool listed =
        (lookedUpServices().push_back({&typeid(Interface), &Provider<Interface>::provided}), true);
};
} // namespace Detail

// The newest provider of the interface, or null when none lives.
template <typename Interface> Interface* findService() noexcept {
    static_cast<void>(Detail::LookedUp<Interface>::listed);
    return Provider<Interface>::find();
}

// The newest provider of the interface; fails with "singleton instance not created." when none lives.
template <typename Interface> Interface& service() {
    Interface* instance = findService<Interface>();
    if (!instance)
        throw std::runtime_error("singleton instance not created.");
    return *instance;
}

} // namespace System
