// The map file loader on the headless PC, fed any file, and the save and reload of whatever it
// took for a map. Besides the sanitizers' checks: a file is a map or is refused (the program ends
// with its message) and nothing between; a map holds every byte of the file as text mode reads
// it (CR LF as LF, up to a Ctrl-Z) and keeps what follows the Ctrl-Z, its last row stays empty;
// its save is that text with CR LF line ends and the rest as it was; and the saved file loads to
// the very same map.
//
// The harness is made once; each input finds a fresh machine in the same scratch folder, emptied,
// put back at the end of the input before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/settings.h"
#include "fuzz/support/check.h"
#include "fuzz/support/fresh_pc.h"
#include "map/map_store.h"
#include "platform/headless/headless.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"

namespace {

std::unique_ptr<pc::Headless> harness;
char loaded[map_rows][map_row_bytes];
// Kept from input to input with their room: the file, what the map must hold and be saved as.
std::string file;
std::string text;
std::string tail;
std::string expected;
std::string saved;
std::string shown;

// The file up to its first Ctrl-Z as a DOS program reads it in text mode: a CR before an LF goes.
void text_mode(const std::string& bytes, std::string& out) {
    const size_t end = std::min(bytes.find('\x1a'), bytes.size());
    out.clear();
    for (size_t at = 0; at < end;) {
        const size_t cr = std::min(bytes.find('\r', at), end);
        out.append(bytes, at, cr - at);
        if (cr == end) break;
        if (cr + 1 >= bytes.size() || bytes[cr + 1] != '\n') out.push_back('\r');
        at = cr + 1;
    }
}

// What follows the map, from its Ctrl-Z on, when it is more than further Ctrl-Z bytes.
void tail_of(const std::string& bytes, std::string& out) {
    out.clear();
    const size_t ctrl_z = bytes.find('\x1a');
    if (ctrl_z == std::string::npos) return;
    if (bytes.find_first_not_of('\x1a', ctrl_z) != std::string::npos) out.assign(bytes, ctrl_z);
}

// text with CR LF line ends, then the tail.
void saved_form(const std::string& lines, const std::string& after, std::string& out) {
    out.clear();
    for (size_t at = 0; at < lines.size();) {
        const size_t lf = std::min(lines.find('\n', at), lines.size());
        out.append(lines, at, lf - at);
        if (lf == lines.size()) break;
        out += "\r\n";
        at = lf + 1;
    }
    out += after;
}

void map_text(std::string& out) {
    out.clear();
    for (int row = 0; is_map_row(row); ++row) out += map_lines[row];
}

pc::RunResult run(void (*step)()) {
    settings = Settings{};
    return harness->run(step);
}

// The map must hold text, and keep tail, as text_mode and tail_of give them for the file loaded.
void check_loaded() {
    FUZZ_CHECK(map_lines[map_rows - 1][0] == '\0', "the store's last row stays empty");
    map_text(shown);
    FUZZ_CHECK(shown == text, "the map holds the file's text");
    FUZZ_CHECK(map_tail == tail, "and what follows its Ctrl-Z is kept");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = fuzz::make_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::Headless& h = *harness;
    const fuzz::FreshAtTheEnd fresh(h);
    h.machine().io().set_logging(false);
    file.assign(reinterpret_cast<const char*>(data), size);
    h.write_file("zn.map", file);

    if (run(load_map).exited) return 0; // refused, with its message: not a map
    text_mode(file, text);
    tail_of(file, tail);
    check_loaded();
    memcpy(loaded, map_lines, sizeof loaded);
    FUZZ_CHECK(!run(save_map).exited, "a loaded map saves");
    h.read_file("zn.map", saved);
    saved_form(text, tail, expected);
    FUZZ_CHECK(saved == expected,
               "the save is the map's text with CR LF line ends, and what followed it");

    // The save reads in text mode as text, with tail after it: the reload must show both again.
    memset(map_lines, 0, sizeof map_lines);
    FUZZ_CHECK(!run(load_map).exited, "a saved map loads");
    FUZZ_CHECK(memcmp(loaded, map_lines, sizeof loaded) == 0, "to the same map");
    check_loaded();
    return 0;
}
