// The map file loader on the headless PC, fed any file, and the save and reload of whatever it
// took for a map. Besides the sanitizers' checks: a file is a map or is refused (the program ends
// with its message) and nothing between; a map holds every byte of the file as text mode reads
// it (CR LF as LF, up to a Ctrl-Z) and keeps what follows the Ctrl-Z, its last row stays empty;
// its save is that text with CR LF line ends and the rest as it was; and the saved file loads to
// the very same map.
//
// The harness is made once; each input finds a fresh machine in the same scratch folder, emptied,
// put back at the end of the input before.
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

// The file up to its first Ctrl-Z as a DOS program reads it in text mode.
std::string text_mode(const std::string& file) {
    std::string text;
    text.reserve(file.size());
    for (size_t i = 0; i < file.size() && file[i] != '\x1a'; ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        text.push_back(file[i]);
    }
    return text;
}

// What follows the map, from its Ctrl-Z on, when it is more than further Ctrl-Z bytes.
std::string tail_of(const std::string& file) {
    const size_t ctrl_z = file.find('\x1a');
    if (ctrl_z == std::string::npos) return "";
    const std::string tail = file.substr(ctrl_z);
    return tail.find_first_not_of('\x1a') == std::string::npos ? "" : tail;
}

std::string with_cr_lf(const std::string& text) {
    std::string out;
    out.reserve(2 * text.size());
    for (const char ch : text) {
        if (ch == '\n') out.push_back('\r');
        out.push_back(ch);
    }
    return out;
}

std::string map_text() {
    std::string text;
    for (int row = 0; is_map_row(row); ++row) text += map_lines[row];
    return text;
}

pc::RunResult run(void (*step)()) {
    settings = Settings{};
    return harness->run(step);
}

// text and tail as text_mode and tail_of give them for the file that was loaded.
void check_loaded(const std::string& text, const std::string& tail) {
    FUZZ_CHECK(map_lines[map_rows - 1][0] == '\0', "the store's last row stays empty");
    FUZZ_CHECK(map_text() == text, "the map holds the file's text");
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
    const std::string file(reinterpret_cast<const char*>(data), size);
    h.write_file("zn.map", file);

    if (run(load_map).exited) return 0; // refused, with its message: not a map
    const std::string text = text_mode(file);
    const std::string tail = tail_of(file);
    check_loaded(text, tail);
    memcpy(loaded, map_lines, sizeof loaded);
    FUZZ_CHECK(!run(save_map).exited, "a loaded map saves");
    const std::string saved = h.read_file("zn.map");
    FUZZ_CHECK(saved == with_cr_lf(text) + tail,
               "the save is the map's text with CR LF line ends, and what followed it");

    // The save reads in text mode as text, with tail after it: the reload must show both again.
    memset(map_lines, 0, sizeof map_lines);
    FUZZ_CHECK(!run(load_map).exited, "a saved map loads");
    FUZZ_CHECK(memcmp(loaded, map_lines, sizeof loaded) == 0, "to the same map");
    check_loaded(text, tail);
    return 0;
}
