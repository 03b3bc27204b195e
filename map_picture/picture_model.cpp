// Reading the picture out of map_lines: the cells first (they decide what is grid and what is
// text), then every other character by the run it stands in.
#include "map_picture/picture_model.h"

#include <array>
#include <cstring>
#include <memory>

#include "map/map_store.h"
#include "map/sector_lookup.h"

namespace {

constexpr int cell_width = 3;
constexpr char port_marks[] = "%!@#+*";
constexpr char stroke_chars[] = "-/\\|=";
constexpr int lattice_cosets = 12;

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool is_one_of(char ch, const char* set) {
    return ch != '\0' && std::strchr(set, ch) != nullptr;
}

// The coset of the neighbour steps' lattice a position lies on: (0, 6), (2, 3) and (2, -3) keep
// the row's parity and the column less 3 per pair of rows, modulo 6.
int coset_of(int row, int col) {
    const int shifted = ((col - 3 * (row / 2)) % 6 + 6) % 6;
    return (row % 2) * 6 + shifted;
}

// One map's characters and what has been taken by its cells.
struct Sheet {
    int rows = 0;
    std::array<int, map_rows> length{}; // characters before the LF
    std::array<std::array<bool, map_row_bytes>, map_rows> taken{};
    std::array<std::array<bool, map_row_bytes>, map_rows> candidate{};

    char at(int row, int col) const {
        if (row < 0 || row >= rows || col < 0 || col >= length[size_t(row)]) return '\0';
        return map_lines[row][col];
    }
    bool is_candidate(int row, int col) const {
        return row >= 0 && row < rows && col >= 0 && col < map_row_bytes &&
               candidate[size_t(row)][size_t(col)];
    }
};

struct Candidate {
    int row;
    int first; // the first digit's column
    int last;  // the cell's position
};

// Runs of one to three digits that stand right-aligned in their cell.
std::vector<Candidate> find_candidates(Sheet& sheet) {
    std::vector<Candidate> found;
    for (int row = 0; row < sheet.rows; ++row) {
        const int length = sheet.length[size_t(row)];
        for (int col = 0; col < length;) {
            if (!is_digit(sheet.at(row, col))) {
                ++col;
                continue;
            }
            const int first = col;
            while (is_digit(sheet.at(row, col))) ++col;
            const int last = col - 1;
            bool fits = last - first < cell_width && last - (cell_width - 1) >= 0;
            for (int k = last - (cell_width - 1); fits && k < first; ++k)
                fits = sheet.at(row, k) == ' ';
            if (!fits) continue;
            found.push_back({row, first, last});
            sheet.candidate[size_t(row)][size_t(last)] = true;
        }
    }
    return found;
}

// The coset that holds the most candidates; on a tie the one met first.
int main_coset(const std::vector<Candidate>& candidates) {
    std::array<int, lattice_cosets> count{};
    int best = -1;
    for (const Candidate& c : candidates) {
        const int coset = coset_of(c.row, c.last);
        ++count[size_t(coset)];
        if (best < 0 || count[size_t(coset)] > count[size_t(best)]) best = coset;
    }
    return best;
}

bool has_numbered_neighbour(const Sheet& sheet, const Candidate& c) {
    for (int16_t direction = 1; direction <= 6; ++direction) {
        int16_t row = 0;
        int16_t col = 0;
        neighbour_position(direction, int16_t(c.row), int16_t(c.last), row, col);
        if (sheet.is_candidate(row, col)) return true;
    }
    return false;
}

void take_numbered(Sheet& sheet, const Candidate& c, PictureModel& picture) {
    PictureCell cell;
    cell.row = c.row;
    cell.col = c.last;
    cell.digits.assign(&map_lines[c.row][c.first], size_t(c.last - c.first + 1));
    for (int k = c.first; k <= c.last; ++k) sheet.taken[size_t(c.row)][size_t(k)] = true;
    const char after = sheet.at(c.row, c.last + 1);
    if (is_one_of(after, port_marks)) {
        cell.mark = after;
        sheet.taken[size_t(c.row)][size_t(c.last + 1)] = true;
    }
    picture.numbered.push_back(cell);
}

// Blank cells of the lattice beside a template's "---" (its first or last dash touches the cell).
void find_empty(const Sheet& sheet, int coset, PictureModel& picture) {
    for (int row = 0; row < sheet.rows; ++row) {
        for (int col = cell_width - 1; col < sheet.length[size_t(row)]; ++col) {
            if (coset_of(row, col) != coset) continue;
            bool blank = true;
            for (int k = col - (cell_width - 1); blank && k <= col; ++k)
                blank = sheet.at(row, k) == ' ';
            if (!blank) continue;
            if (sheet.at(row, col - cell_width) == '-' || sheet.at(row, col + 1) == '-')
                picture.empty.push_back({row, col, "", '\0'});
        }
    }
}

// A run of grid strokes becomes one stroke per character, with runs of '-' or '=' kept whole.
void add_strokes(int row, int first, int end, PictureModel& picture) {
    for (int col = first; col < end;) {
        const char ch = map_lines[row][col];
        int length = 1;
        if (ch == '-' || ch == '=')
            while (col + length < end && map_lines[row][col + length] == ch) ++length;
        picture.strokes.push_back({row, col, length, ch});
        col += length;
    }
}

// Every character that no cell took, by the run of such non-blank characters it stands in.
void read_the_rest(const Sheet& sheet, PictureModel& picture) {
    for (int row = 0; row < sheet.rows; ++row) {
        const int length = sheet.length[size_t(row)];
        auto free_ink = [&](int col) {
            return col < length && map_lines[row][col] != ' ' &&
                   !sheet.taken[size_t(row)][size_t(col)];
        };
        for (int col = 0; col < length;) {
            if (!free_ink(col)) {
                ++col;
                continue;
            }
            const int first = col;
            bool grid = true;
            for (; free_ink(col); ++col)
                if (!is_one_of(map_lines[row][col], stroke_chars)) grid = false;
            if (grid)
                add_strokes(row, first, col, picture);
            else
                picture.texts.push_back(
                    {row, first, std::string(&map_lines[row][first], size_t(col - first))});
        }
    }
}

} // namespace

PictureModel read_map_picture() {
    PictureModel picture;
    auto sheet = std::make_unique<Sheet>();
    while (is_map_row(sheet->rows)) {
        const int length = map_text_length(sheet->rows);
        sheet->length[size_t(sheet->rows)] = length;
        if (length > picture.cols) picture.cols = length;
        ++sheet->rows;
    }
    picture.rows = sheet->rows;

    const std::vector<Candidate> candidates = find_candidates(*sheet);
    const int coset = main_coset(candidates);
    for (const Candidate& c : candidates) {
        if (coset_of(c.row, c.last) == coset || has_numbered_neighbour(*sheet, c))
            take_numbered(*sheet, c, picture);
    }
    if (coset >= 0) find_empty(*sheet, coset, picture);
    read_the_rest(*sheet, picture);
    return picture;
}
