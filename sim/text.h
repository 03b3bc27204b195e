// The text a caller is sent, as it is put together: a buffer that only grows at its end.
//
// The board and the game say their screens a piece at a time (a literal, a number, a single
// character, a line end), and every key a caller types says a few more, so the appends of a
// single character and of a piece whose length is known where it is said are inlined: room is
// checked against the capacity, the bytes are copied, the size moves on. Other pieces and
// growing the storage are a call. The storage is kept when the text is cleared, so a buffer that
// is drained and refilled allocates only while it grows.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // A piece whose length is known where it is said (a literal, a line end) is copied on the
    // spot; any other goes through one call, so the copy's branches on the length are made once.
    [[gnu::always_inline]] void append(const char* bytes, std::size_t count) {
        if (__builtin_constant_p(count) && count <= 64) {
            if (count == 0) return;
            copy(room(count), bytes, count);
            size_ += count;
        } else {
            append_run(bytes, count);
        }
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(std::size_t count, char ch);
    [[gnu::always_inline]] Text& operator+=(char ch) {
        *room(1) = ch;
        ++size_;
        return *this;
    }
    Text& operator+=(std::string_view text) {
        append(text);
        return *this;
    }

    // For a writer that puts several pieces one after another with one room check: room for
    // `count` more bytes at the end, the pieces put there with put(), and then where they ended
    // (no further than `count` bytes on).
    [[gnu::always_inline]] char* room_for(std::size_t count) { return room(count); }
    [[gnu::always_inline]] void written_to(const char* end) {
        size_ = static_cast<std::size_t>(end - bytes_.get());
    }
    // The most bytes put_decimal writes: "-9223372036854775808".
    static constexpr std::size_t decimal_bytes = 20;
    // How many bytes a whole number takes in decimal. Like put_decimal, a call of its own, so its
    // loop over the digits stays in the buffer's code, which gets no coverage callbacks.
    [[gnu::noinline]] static std::size_t decimal_length(long number) {
        return (number < 0 ? 1 : 0) + digit_count(magnitude(number));
    }
    // Writes a whole number in decimal at `at`, in room made for it, and returns where it ends.
    // The board's numbers are a few digits long: counted first, then written from the last.
    [[gnu::noinline]] static char* put_decimal(char* at, long number) {
        if (number < 0) *at++ = '-';
        unsigned long value = magnitude(number);
        const std::size_t length = digit_count(value);
        char* const end = at + length;
        for (std::size_t i = length; i-- > 0; value /= 10)
            at[i] = static_cast<char>('0' + value % 10);
        return end;
    }
    // Puts a piece at `at`, in room made for it, and returns where it ends.
    [[gnu::always_inline]] static char* put(char* at, const char* bytes, std::size_t count) {
        if (__builtin_constant_p(count) && count <= 64) {
            if (count > 0) copy(at, bytes, count);
        } else {
            put_run(at, bytes, count);
        }
        return at + count;
    }

  private:
    // Where `count` more bytes go, after the storage has grown to take them if it must. A call,
    // not inlined: the check is one branch for every append instead of one at each.
    [[gnu::noinline]] char* room(std::size_t count);
    static unsigned long magnitude(long number) {
        return number < 0 ? 0ul - static_cast<unsigned long>(number)
                          : static_cast<unsigned long>(number);
    }
    static std::size_t digit_count(unsigned long value) {
        std::size_t count = 1;
        for (; value >= 10; value /= 10) ++count;
        return count;
    }
    [[gnu::noinline]] char* grow(std::size_t count);
    void append_run(const char* bytes, std::size_t count);
    static void put_run(char* at, const char* bytes, std::size_t count);

    // Most pieces are a few words long: they are copied in words of sixteen bytes (the short ones
    // in halves and quarters), as many from the front as end at the back, overlapping in the
    // middle, where a memcpy call would cost more than the copy (the sanitizers check every word
    // and every step of a pointer, so the fewer and wider the words, the fewer the checks). There
    // is no loop: a piece whose length is known where it is said is a fixed number of moves.
    using Bytes16 [[gnu::vector_size(16)]] = char;
    template <typename Word>
    [[gnu::always_inline]] static void copy_word(char* to, const char* from) {
        using Unaligned [[gnu::aligned(1), gnu::may_alias]] = Word;
        *reinterpret_cast<Unaligned*>(to) = *reinterpret_cast<const Unaligned*>(from);
    }
    // `words` words from the front and as many ending at the back: any count from
    // sizeof(Word) * words to 2 * sizeof(Word) * words.
    template <typename Word, std::size_t words>
    [[gnu::always_inline]] static void copy_ends(char* to, const char* from, std::size_t count) {
        static_assert(words == 1 || words == 2);
        constexpr std::size_t size = sizeof(Word);
        copy_word<Word>(to, from);
        copy_word<Word>(to + count - size, from + count - size);
        if constexpr (words >= 2) {
            copy_word<Word>(to + size, from + size);
            copy_word<Word>(to + count - 2 * size, from + count - 2 * size);
        }
    }
    [[gnu::always_inline]] static void copy(char* to, const char* from, std::size_t count) {
        if (count > 64) {
            std::memcpy(to, from, count);
        } else if (count > 32) {
            copy_ends<Bytes16, 2>(to, from, count);
        } else if (count >= 16) {
            copy_ends<Bytes16, 1>(to, from, count);
        } else if (count >= 8) {
            copy_ends<std::uint64_t, 1>(to, from, count);
        } else if (count >= 4) {
            copy_ends<std::uint32_t, 1>(to, from, count);
        } else if (count >= 2) {
            copy_ends<std::uint16_t, 1>(to, from, count);
        } else {
            *to = *from;
        }
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace sim
