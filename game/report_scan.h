// Reading a report line the way a formatted scan reads it: literal text that must stand exactly,
// "%s" words (white space skipped, then everything up to the next white space) and "%d" numbers.
// An item the line does not fill fails, and so do the items after it; their targets keep what
// they held.
#pragma once

#include <cstddef>
#include <cstdint>

class ReportScan {
  public:
    explicit ReportScan(const char* text) : at_(text) {}

    // The text, character for character, at the current place (no white space is skipped).
    bool literal(const char* text);
    // A word into word (size bytes with its NUL; a longer word is cut, but passed over whole).
    bool word(char* word, size_t size);
    // An optionally signed decimal number, wrapped to 16 bits as the program's figures are.
    bool number(int16_t& value);

  private:
    void skip_space();
    const char* at_;
};
