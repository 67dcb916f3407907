#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace System {

// Open addressing from a name to a handle, for tables too large to search in line. The names stay
// with what the handles stand for, so the table holds only hashes and handles; Empty marks a free slot.
// Entries are never removed one by one. Only 32 bits of each hash are kept, enough to tell names apart
// before they are compared and to place them in any table that fits in memory.
template <typename Handle, Handle Empty> class NameIndex {
public:
    template <typename NameOf> Handle find(std::string_view name, size_t fullHash, NameOf nameOf) const {
        if (buckets.empty()) {
            return Empty;
        }
        const auto hash = static_cast<uint32_t>(fullHash);
        const size_t mask = buckets.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = buckets[i];
            if (slot.handle == Empty || (slot.hash == hash && nameOf(slot.handle) == name)) {
                return slot.handle;
            }
        }
    }
    void insert(Handle handle, size_t fullHash) {
        if ((used + 1) * 2 > buckets.size()) {
            grow();
        }
        place({static_cast<uint32_t>(fullHash), handle});
        ++used;
    }
    void clear() {
        buckets.clear();
        used = 0;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        Handle handle = Empty;
    };
    void place(const Slot& slot) {
        const size_t mask = buckets.size() - 1;
        size_t i = slot.hash & mask;
        while (buckets[i].handle != Empty) {
            i = (i + 1) & mask;
        }
        buckets[i] = slot;
    }
    void grow() {
        std::vector<Slot> old = std::move(buckets);
        buckets.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.handle != Empty) {
                place(slot);
            }
        }
    }
    std::vector<Slot> buckets;
    size_t used = 0;
};

} // namespace System
