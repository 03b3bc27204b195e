// The text a caller is sent, as it is put together: a buffer that only grows at its end.
//
// The board and the game say their screens a piece at a time (a literal, a number, a single
// character, a line end), and every key a caller types says a few more, so an append is kept
// small enough to be inlined where it is made: room is checked against the capacity, the bytes
// are copied, the size moves on. Only growing the storage is a call. The storage is kept when
// the text is cleared, so a buffer that is drained and refilled allocates only while it grows.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sim {

class Text {
  public:
    Text() = default;
    Text(const Text& other) { append(other.view()); }
    Text& operator=(const Text& other) {
        if (this != &other) {
            clear();
            append(other.view());
        }
        return *this;
    }
    // A text moved from is empty and has no storage.
    Text(Text&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    Text& operator=(Text&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::string_view view() const { return {bytes_.get(), size_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Forgets the text and keeps its storage.
    void clear() { size_ = 0; }
    // Drops the text from `size` on (a size no larger than the text's).
    void truncate(std::size_t size) { size_ = size; }

    void append(const char* bytes, std::size_t count) {
        if (count == 0) return;
        std::memcpy(room(count), bytes, count);
        size_ += count;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(std::size_t count, char ch) {
        if (count == 0) return;
        std::memset(room(count), ch, count);
        size_ += count;
    }
    Text& operator+=(char ch) {
        *room(1) = ch;
        ++size_;
        return *this;
    }
    Text& operator+=(std::string_view text) {
        append(text);
        return *this;
    }

  private:
    // Where `count` more bytes go, after the storage has grown to take them if it must.
    char* room(std::size_t count) {
        if (capacity_ - size_ < count) grow(count);
        return bytes_.get() + size_;
    }
    void grow(std::size_t count);

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace sim
