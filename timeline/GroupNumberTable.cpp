/*
 * Maps groups to numbers and numbers to groups, filling each map on first request.
 */
#include "timeline/GroupNumberTable.h"

#include "timeline/Object.h"

namespace Edit {

int32_t GroupNumberTable::numberOf(const std::shared_ptr<Group>& group) {
    // The size is read before the insertion, so the first group gets 1.
    const auto [entry, added] = numbers.try_emplace(group.get(), static_cast<int32_t>(numbers.size()) + 1);
    return entry->second;
}

std::shared_ptr<Group> GroupNumberTable::groupOf(int32_t number) {
    std::shared_ptr<Group>& group = groups[number];
    if (!group)
        group = std::make_shared<Group>();
    return group;
}

} // namespace Edit
