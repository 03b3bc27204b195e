// A first-in first-out queue of bytes in one piece of memory, for what a line holds for the UART:
// bytes are written at the back and taken from the front by moving a read index, so taking a byte
// is an index step and appending a block is one copy into room already there. The taken front is
// given back when the queue empties (the usual case: the UART keeps up) or, when it never quite
// does, once the back has no room left and the taken part is at least as long as the rest, by
// moving the rest to the front; each byte is thus moved at most once on average, and the memory
// held stays within a small multiple of the most the queue ever held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pc {

class ByteQueue {
  public:
    bool empty() const { return read_ == end_; }
    size_t size() const { return end_ - read_; }
    // The oldest byte; only when not empty.
    uint8_t front() const { return bytes_[read_]; }
    void pop_front() {
        if (++read_ == end_) clear();
    }
    // The bytes not taken yet, oldest first; valid until the queue changes.
    std::span<const uint8_t> unread() const { return {bytes_.data() + read_, size()}; }

    void push_back(uint8_t byte) {
        if (end_ == bytes_.size()) make_room(1);
        bytes_[end_++] = byte;
    }
    void append(const uint8_t* bytes, size_t count) {
        if (count == 0) return;
        if (bytes_.size() - end_ < count) make_room(count);
        std::memcpy(bytes_.data() + end_, bytes, count);
        end_ += count;
    }
    void append(std::span<const uint8_t> bytes) { append(bytes.data(), bytes.size()); }
    void append(const char* text, size_t count) {
        append(reinterpret_cast<const uint8_t*>(text), count);
    }
    // Empties the queue; its room stays for what comes next.
    void clear() { read_ = end_ = 0; }
    void reserve(size_t count) {
        if (count > bytes_.size()) bytes_.resize(count);
    }
    // The memory it holds, in bytes.
    size_t capacity() const { return bytes_.capacity(); }

  private:
    // Room for count more bytes at the back: the taken front is given back first when it is at
    // least as long as the rest; what is still missing, the memory grows by (at least doubling).
    void make_room(size_t count) {
        const size_t left = size();
        if (read_ > 0 && read_ >= left) {
            std::memmove(bytes_.data(), bytes_.data() + read_, left);
            read_ = 0;
            end_ = left;
        }
        if (bytes_.size() - end_ < count) bytes_.resize(std::max(2 * bytes_.size(), end_ + count));
    }

    std::vector<uint8_t> bytes_; // all of it is room: [read_, end_) holds the queue
    size_t read_ = 0;            // bytes_[0 .. read_) have been taken
    size_t end_ = 0;             // bytes_[end_ ..) is room for more
};

} // namespace pc
