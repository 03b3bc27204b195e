// A first-in first-out queue of bytes in one piece of memory, for what a line holds for the UART:
// bytes are appended at the back and taken from the front by moving a read index, so taking a
// byte is an index step and appending a block is one copy. The taken front is given back when the
// queue empties (the usual case: the UART keeps up) or, when it never quite does, once the taken
// part outgrows what is left, by moving the rest to the front; each byte is thus moved at most
// once on average, and the memory held stays within a small multiple of the most the queue ever
// held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pc {

class ByteQueue {
  public:
    bool empty() const { return read_ == bytes_.size(); }
    size_t size() const { return bytes_.size() - read_; }
    // The oldest byte; only when not empty.
    uint8_t front() const { return bytes_[read_]; }
    void pop_front() {
        if (++read_ == bytes_.size()) clear();
    }
    // The bytes not taken yet, oldest first; valid until the queue changes.
    std::span<const uint8_t> unread() const { return {bytes_.data() + read_, size()}; }

    void push_back(uint8_t byte) {
        make_room();
        bytes_.push_back(byte);
    }
    void append(const uint8_t* bytes, size_t count) {
        if (count == 0) return;
        make_room();
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }
    void append(std::span<const uint8_t> bytes) { append(bytes.data(), bytes.size()); }
    void append(const char* text, size_t count) {
        append(reinterpret_cast<const uint8_t*>(text), count);
    }
    // Empties the queue; its room stays for what comes next.
    void clear() {
        bytes_.clear();
        read_ = 0;
    }
    void reserve(size_t count) { bytes_.reserve(count); }
    // The memory it holds, in bytes.
    size_t capacity() const { return bytes_.capacity(); }

  private:
    // Gives back the taken front once it is at least as long as the rest.
    void make_room() {
        if (read_ == 0 || read_ < size()) return;
        const size_t left = size();
        std::memmove(bytes_.data(), bytes_.data() + read_, left);
        bytes_.resize(left);
        read_ = 0;
    }

    std::vector<uint8_t> bytes_;
    size_t read_ = 0; // bytes_[0 .. read_) have been taken
};

} // namespace pc
