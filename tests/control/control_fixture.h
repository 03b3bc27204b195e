// Shared set-up for the program-control tests: a command line built as the system would pass it
// (writable strings that outlive the run, since settings keep pointers into them) and whole runs
// of the program on the headless PC, each on the program's state put back to its start values.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/incoming_line.h"
#include "common/program_state.h"
#include "common/settings.h"
#include "console/term_window.h"
#include "control/program.h"
#include "game/game_mode.h"
#include "map/map_store.h"
#include "map/map_view.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"

namespace control_test {

namespace ks = pc::keystroke;

inline constexpr uint8_t tick_vector = 0x1C;
inline constexpr uint8_t break_vector = 0x23;
inline constexpr uint8_t com1_vector = 0x0C;
inline constexpr uint8_t com2_vector = 0x0B;
inline constexpr uint16_t pic_mask_port = 0x21;

inline const std::string terminated = "\n\n*** PROGRAM TERMINATED ***\n";

// Standard output and error without their CRs: the program's texts end lines with LF, and
// whether a CR goes before it on the way to the console is the stream's business, not theirs.
inline std::string plain(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The arguments after the program name; argv[0] is "navigor".
class CommandLine {
  public:
    explicit CommandLine(std::vector<std::string> args) : strings_(std::move(args)) {
        strings_.insert(strings_.begin(), "navigor");
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(strings_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// The three vectors the program hooks, as they stand now.
struct Vectors {
    pc::Vector tick = 0;
    pc::Vector brk = 0;
    pc::Vector serial = 0;
    bool operator==(const Vectors&) const = default;
};

inline Vectors vectors_now(uint8_t serial_vector = com1_vector) {
    return Vectors{pc::get_interrupt_vector(tick_vector), pc::get_interrupt_vector(break_vector),
                   pc::get_interrupt_vector(serial_vector)};
}

// A whole run: navigor_main with the arguments, the vectors read before start-up and after the
// end (the machine outlives the run).
struct ProgramRun {
    pc::RunResult result;
    Vectors before;
    Vectors after;
};

inline ProgramRun run_navigor(pc::Headless& h, CommandLine& line,
                              uint8_t serial_vector = com1_vector) {
    reset_program_state();
    ProgramRun run;
    run.result = h.run([&] {
        run.before = vectors_now(serial_vector);
        navigor_main(line.argc(), line.argv());
    });
    h.run([&] { run.after = vectors_now(serial_vector); });
    return run;
}

// The map file the runs load: LF line ends, which a save writes back as CR LF.
inline const std::string map_as_written = "  1   2\n  3\n";
inline const std::string map_as_saved = "  1   2\r\n  3\r\n";

// The console text after the banner and the manual-dialling hint of a run without a number.
inline std::string after_hint(const pc::Headless& h) {
    const std::string hint = "(Typically 'ATDxxx-xxxx')\n\n>";
    const std::string out = plain(h.out());
    const size_t at = out.find(hint);
    return at == std::string::npos ? "<no hint>" : out.substr(at + hint.size());
}

// The writes to one port logged since the first logged access.
inline std::vector<uint8_t> writes_to(const pc::Headless& h, uint16_t port) {
    std::vector<uint8_t> values;
    for (const pc::PortAccess& a : h.port_log()) {
        if (a.write && a.port == port) values.push_back(a.value);
    }
    return values;
}

} // namespace control_test
