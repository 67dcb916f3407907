#pragma once

#include <functional>
#include <string>

namespace Edit {

// Removes the temporary files "<target>.tmp<pid>-<n>" that atomic writes killed before their rename left
// in the folder, when the process that wrote them is gone (or is this one, by a reused number) and the
// target's file name is one the caller owns.
void removeStaleTemporaries(const std::u16string& folder,
                            const std::function<bool(const std::string& target)>& owned);

} // namespace Edit
