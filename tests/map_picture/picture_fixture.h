// Running navigor-map's program on the headless harness: a map file in the harness's folder, the
// arguments, and what came out (the status, standard output and error, the picture parsed).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "map/map_store.h"
#include "map/sector_lookup.h"
#include "map_picture/navigor_map.h"
#include "platform/headless/headless.h"
#include "tests/map_picture/svg_reader.h"

namespace picture_test {

struct MapRun {
    pc::RunResult result;
    std::string out;
    std::string err;
};

// Runs navigor-map with args (the program's name is added) in h's folder. The program's globals
// start afresh, as in a process of its own.
inline MapRun run_navigor_map(pc::Headless& h, const std::vector<std::string>& args) {
    std::memset(map_lines, 0, sizeof map_lines);
    std::vector<std::string> copies = {"navigor-map"};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    MapRun run;
    run.result = h.run([&] { navigor_map_main(int(copies.size()), argv.data()); });
    run.out = h.out();
    run.err = h.err();
    return run;
}

// The picture of the map file's bytes, with the extra arguments.
inline MapRun draw(const std::string& file, const std::vector<std::string>& extra = {}) {
    pc::Headless h;
    h.write_file("a.map", file);
    std::vector<std::string> args = {"a.map"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_navigor_map(h, args);
}

struct NumberedCell {
    int row;
    int col;
    int number;
    char mark; // '\0' for none
};

// INITMAP's template under name in h's folder, made by the program itself, with the cells filled
// in as auto-mapping writes them.
inline void write_template(pc::Headless& h, const char* name,
                           const std::vector<NumberedCell>& cells = {}) {
    std::memset(map_lines, 0, sizeof map_lines);
    std::strcpy(settings.map_file_name, name);
    h.run([&] {
        create_map_template();
        load_map();
        for (const NumberedCell& c : cells) {
            write_sector_at(int16_t(c.row), int16_t(c.col), int16_t(c.number));
            if (c.mark) map_lines[c.row][c.col + 1] = c.mark;
        }
        save_map();
    });
}

inline std::string abort_text(const std::string& message) {
    return "\nABORT:- " + message + "\n";
}

} // namespace picture_test
