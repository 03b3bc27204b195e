// The program navigor-map: the map picture's program on the virtual PC, driven by the batch front
// end (files, standard streams and the exit status; no screen, no keyboard).
#include "map_picture/navigor_map.h"
#include "platform/batch/batch.h"

int main(int argc, char** argv) {
    return pc::run_batch("navigor-map", [&] { navigor_map_main(argc, argv); });
}
