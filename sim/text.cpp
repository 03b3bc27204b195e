#include "sim/text.h"

#include <algorithm>

namespace sim {

// Doubles, at least: a caller's text grows by screens, and the storage stays for the next one.
char* Text::room(std::size_t count) {
    if (capacity_ - size_ >= count) return bytes_.get() + size_;
    return grow(count);
}

char* Text::grow(std::size_t count) {
    const std::size_t capacity = std::max({capacity_ * 2, size_ + count, std::size_t{256}});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
    return bytes_.get() + size_;
}

void Text::append_run(const char* bytes, std::size_t count) {
    if (count == 0) return;
    copy(room(count), bytes, count); // a piece of over 64 bytes is one memcpy there
    size_ += count;
}

void Text::append(std::size_t count, char ch) {
    if (count == 0) return;
    std::memset(room(count), ch, count);
    size_ += count;
}

void Text::put_run(char* at, const char* bytes, std::size_t count) {
    if (count > 0) copy(at, bytes, count);
}

} // namespace sim
