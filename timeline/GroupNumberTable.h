#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Edit {

class Group;

// Numbers groups from 1 in the order they are met (saving), or makes one group per number (loading,
// copying). One table serves one save, load, scene duplication or list insertion. UI thread only.
class GroupNumberTable {
public:
    int32_t numberOf(const std::shared_ptr<Group>& group);
    std::shared_ptr<Group> groupOf(int32_t number);

private:
    std::unordered_map<const Group*, int32_t> numbers;
    std::unordered_map<int32_t, std::shared_ptr<Group>> groups;
};

} // namespace Edit
