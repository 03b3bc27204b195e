// The caller's text buffer: every length of piece, said with its length known where it is said
// or not, lands whole and in order; growing keeps what was there; a moved text is empty.
#include "sim/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

using sim::Text;

namespace {

// Bytes that differ from their neighbours, so a word copied to the wrong place shows.
std::string piece(std::size_t length, char first) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(first + i % 61);
    return bytes;
}

// A piece of known length, as a literal is said.
template <std::size_t length>
void append_known(Text& text, const std::string& bytes) {
    text.append(bytes.data(), length);
}

template <std::size_t... lengths>
void append_each_known(Text& text, std::string& expected, std::index_sequence<lengths...>) {
    (..., (append_known<lengths>(text, piece(lengths, '!')), expected += piece(lengths, '!')));
}

} // namespace

TEST(Text, EveryLengthOfPieceLandsWholeAndInOrder) {
    // Each length goes after an odd-sized start, so the copies are not word-aligned, and across
    // every boundary of the short copies (0, 1, 2-3, 4-7, 8-15, 16-32, 33-64) and beyond.
    Text text;
    std::string expected = "abc";
    text.append(expected);
    for (std::size_t length = 0; length <= 130; ++length) {
        const std::string bytes = piece(length, static_cast<char>('0' + length % 10));
        text.append(bytes);
        expected += bytes;
        text += '|';
        expected += '|';
    }
    text.append(5, '-');
    expected.append(5, '-');
    append_each_known(text, expected, std::make_index_sequence<70>{});
    EXPECT_EQ(text.view(), expected);
}

TEST(Text, ClearKeepsNothingAndMovedTextIsEmpty) {
    Text text;
    text.append(piece(1000, 'A'));
    text.clear();
    text.append("ok", 2);
    EXPECT_EQ(text.view(), "ok");

    Text moved = std::move(text);
    EXPECT_EQ(moved.view(), "ok");
    EXPECT_TRUE(text.empty()); // NOLINT(bugprone-use-after-move): a moved text is empty
    text += 'x';
    EXPECT_EQ(text.view(), "x");

    Text copy = moved;
    copy.truncate(1);
    EXPECT_EQ(copy.view(), "o");
    EXPECT_EQ(moved.view(), "ok");
}

// Numbers are written where room was made for them, next to what was said before and after.
TEST(Text, DecimalNumbersAreWrittenWholeInRoomMadeForThem) {
    constexpr long most = std::numeric_limits<long>::max(),
                   least = std::numeric_limits<long>::min();
    for (const long number :
         {0L, 7L, 9L, 10L, 99L, 100L, 5000L, 999999L, 1000000L, -1L, -10L, most, least}) {
        Text text;
        text.append("<", 1);
        char* const at = text.room_for(Text::decimal_bytes + 1);
        char* const end = Text::put_decimal(at, number);
        *end = '>';
        text.written_to(end + 1);
        EXPECT_EQ(text.view(), "<" + std::to_string(number) + ">");
        EXPECT_EQ(Text::decimal_length(number), std::to_string(number).size()) << number;
    }
}
