// How long navigor-map takes for the biggest map it is drawn for: INITMAP's 101 x 124 template
// with 950 of its cells numbered (every fourth with a port mark), on the batch front end as the
// program runs. Each stage alone (the load, reading the picture out of the map, writing the SVG,
// rasterising the PNG) and the whole program to SVG and to PNG; the best of the runs counts.
//
// Usage: bench_map_picture [runs]   (default 5)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "map/map_store.h"
#include "map/sector_lookup.h"
#include "map_picture/navigor_map.h"
#include "map_picture/picture_model.h"
#include "map_picture/png_raster.h"
#include "map_picture/svg_picture.h"
#include "platform/batch/batch.h"

namespace {

constexpr int numbered_cells = 950;

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double best_ms(int runs, const std::function<void()>& what) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = now_ms();
        what();
        best = std::min(best, now_ms() - start);
    }
    return best;
}

void on_batch(const std::function<void()>& program) {
    const int status = pc::run_batch("bench_map_picture", program);
    if (status != 0) std::exit(status);
}

// The template, its cells numbered in reading order as auto-mapping writes them.
void write_numbered_template() {
    on_batch([] {
        std::strcpy(settings.map_file_name, "full.map");
        create_map_template();
        load_map();
        int numbered = 0;
        for (int row = 1; row < 100 && numbered < numbered_cells; row += 2) {
            const int first = row % 4 == 1 ? 7 : 4;
            for (int col = first; col <= first + 114 && numbered < numbered_cells; col += 6) {
                ++numbered;
                write_sector_at(int16_t(row), int16_t(col), int16_t(numbered));
                if (numbered % 4 == 1) map_lines[row][col + 1] = "%!@#+*"[numbered / 4 % 6];
            }
        }
        save_map();
    });
}

double whole_program_ms(int runs, std::vector<std::string> args) {
    args.insert(args.begin(), "navigor-map");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return best_ms(runs, [&] {
        const int status =
            pc::run_batch("navigor-map", [&] { navigor_map_main(int(args.size()), argv.data()); });
        if (status != 0) std::exit(status);
    });
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char dir[] = "/tmp/navigor-map-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    write_numbered_template();

    const double load_ms = best_ms(runs, [] {
        on_batch([] {
            std::strcpy(settings.map_file_name, "full.map");
            load_map_without_asking();
        });
    });
    PictureModel picture;
    const double model_ms = best_ms(runs, [&] { picture = read_map_picture(); });
    PictureOptions look;
    look.file_name = "full.map";
    std::string svg;
    const double svg_ms = best_ms(runs, [&] { svg = svg_picture(picture, look); });
    const PictureSize size = picture_size(picture, look);
    size_t png_bytes = 0;
    const double png_ms = best_ms(
        runs, [&] { png_bytes = png_from_svg(svg, size.width_px, size.height_px).png.size(); });
    const double to_svg_ms = whole_program_ms(runs, {"full.map", "-o", "full.svg"});
    const double to_png_ms = whole_program_ms(runs, {"full.map", "-o", "full.png"});

    std::printf("navigor-map, template with %zu numbered and %zu empty cells (best of %d):\n",
                picture.numbered.size(), picture.empty.size(), runs);
    std::printf("  load the map            %8.2f ms\n", load_ms);
    std::printf("  read the picture        %8.2f ms\n", model_ms);
    std::printf("  write the SVG           %8.2f ms  (%zu bytes)\n", svg_ms, svg.size());
    std::printf("  rasterise the PNG       %8.2f ms  (%d x %d, %zu bytes)\n", png_ms, size.width_px,
                size.height_px, png_bytes);
    std::printf("  navigor-map -o full.svg %8.2f ms\n", to_svg_ms);
    std::printf("  navigor-map -o full.png %8.2f ms\n", to_png_ms);
    std::filesystem::remove_all(dir);
    return 0;
}
