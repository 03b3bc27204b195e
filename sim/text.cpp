#include "sim/text.h"

#include <algorithm>

namespace sim {

// Doubles, at least: a caller's text grows by screens, and the storage stays for the next one.
void Text::grow(std::size_t count) {
    const std::size_t capacity = std::max({capacity_ * 2, size_ + count, std::size_t{256}});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

} // namespace sim
