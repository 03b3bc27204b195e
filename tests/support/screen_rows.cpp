/*
 * Reads rows of the headless PC's screen, strips the blanks at their ends and compares them with
 * expected texts. expect_rows puts every row into one report and adds a single failure when any
 * row differs, while framed_row and at_column build expected texts.
 */
#include "tests/support/screen_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/headless/headless.h"

namespace test_support {

namespace {

// The byte is made unsigned first, since a negative char would fail the range test wrongly and
// print with extra digits. Byte 0xBA comes out as \xBA.
std::string shown(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126 || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::string trimmed_row(const pc::Headless& h, int page, int row) {
    std::string text = h.row_text(page, row);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string framed_row(const std::string& text) {
    std::string row = "\xBA " + text;
    // Padding to 78 puts the closing side on column 78; a text of more than 76 bytes is cut.
    row.resize(78, ' ');
    return row + "\xBA";
}

void expect_rows(const pc::Headless& h, int page, int first_row,
                 std::initializer_list<std::string> rows, std::source_location where) {
    bool same = true;
    std::ostringstream report;
    report << "rows " << first_row << " to " << first_row + int(rows.size()) - 1 << " of page "
           << page << ":\n";
    int row = first_row;
    for (const std::string& expected : rows) {
        const std::string actual = trimmed_row(h, page, row);
        const bool row_same = actual == expected;
        same = same && row_same;
        report << (row_same ? "   " : " ! ") << "row " << row << "\n      expected "
               << shown(expected) << "\n      actual   " << shown(actual) << "\n";
        ++row;
    }
    if (!same) ADD_FAILURE_AT(where.file_name(), int(where.line())) << report.str();
}

std::string at_column(int col, const std::string& text) {
    // Built in place: GCC 12's whole-program optimiser takes string(n, ' ') + text for an overflow.
    std::string row;
    row.reserve(size_t(col) + text.size());
    // col must not be negative, as the conversion would turn it into a huge length.
    row.append(size_t(col), ' ');
    row.append(text);
    return row;
}

} // namespace test_support
