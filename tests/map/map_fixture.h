// Helpers for the map tests: putting a known map into map_lines and reading it back.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/program_state.h"
#include "common/settings.h"
#include "map/map_store.h"
#include "map/map_view.h"

namespace map_test {

// Rows exactly as stored: each with its "\n" if it has one.
using Rows = std::vector<std::string>;

inline void set_map(const Rows& rows) {
    memset(map_lines, 0, sizeof map_lines);
    for (size_t i = 0; i < rows.size(); ++i) {
        memcpy(map_lines[i], rows[i].data(), rows[i].size());
    }
}

inline Rows stored_rows() {
    Rows rows;
    for (int i = 0; i < map_rows && map_lines[i][0] != '\0'; ++i) rows.emplace_back(map_lines[i]);
    return rows;
}

// The calendar a test's rescue files are stamped with (Headless::wall_clock), and the stamp.
inline int64_t rescue_clock() {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 10;
    local.tm_hour = 14;
    local.tm_min = 22;
    local.tm_sec = 33;
    local.tm_isdst = -1;
    return int64_t(std::mktime(&local));
}
inline const std::string rescue_stamp = "20240510-142233";

// A file's bytes by its full name, "" when there is none.
inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A row of count copies of ch, with an LF.
inline std::string row_of(size_t count, char ch = '.') {
    std::string row(count, ch);
    row += '\n';
    return row;
}

} // namespace map_test
