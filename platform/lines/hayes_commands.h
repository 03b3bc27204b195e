// The Hayes command set of the built-in modem: its settings (E, V, Q, X and the S registers),
// the result codes and their two forms, and the interpreter of one command line.
//
// A command line is what follows "AT" up to the CR. Commands follow one another without
// separators ("E0V0X1"); D takes the rest of the line as the address to dial. The line's answer
// is OK when every command succeeded, ERROR at the first that did not, or nothing when the line
// ended with a command that answers for itself later (D, O, A).
//
// Results: verbose (V1) as CR LF text CR LF, numeric (V0) as the number and CR; Q1 gives none.
// In basic result mode (X0, the default) a connection is "CONNECT" (1); from X1 on it carries the
// rate the UART is programmed to, "CONNECT 2400" (10).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/lines/byte_queue.h"

namespace pc {

enum class ModemResult : uint8_t {
    ok = 0,
    connect = 1,
    ring = 2,
    no_carrier = 3,
    error = 4,
};

struct ModemSettings {
    bool echo = true;
    bool verbose = true;
    bool quiet = false;
    int x_level = 0;
    static constexpr size_t register_count = 32;
    std::array<uint8_t, register_count> s{};

    ModemSettings() { reset(); }
    void reset();

    uint8_t escape_char() const { return s[2]; }
    uint8_t line_end() const { return s[3]; }  // CR
    uint8_t line_feed() const { return s[4]; } // LF
    uint8_t backspace() const { return s[5]; }
    int64_t carrier_wait_ns() const { return int64_t(s[7]) * 1'000'000'000; }
    int64_t guard_ns() const { return int64_t(s[12]) * 20'000'000; } // fiftieths of a second
};

// Appends a result as the PC receives it to out; nothing when results are off (Q1). rate_bps
// matters for CONNECT.
void append_result(ByteQueue& out, ModemResult result, const ModemSettings& settings,
                   unsigned rate_bps);
// Appends an information line (ATI, ATSn?) in the form of the result mode.
void append_information(ByteQueue& out, std::string_view text, const ModemSettings& settings);

// What the commands ask of the modem.
class ModemActions {
  public:
    virtual ~ModemActions() = default;
    virtual ModemSettings& settings() = 0;
    virtual void reset() = 0;                        // Z, &F: settings to defaults, hang up
    virtual void hang_up() = 0;                      // H0
    virtual void dial(std::string_view address) = 0; // D: the result comes later
    virtual void go_online() = 0;                    // O: the result comes from the modem
    virtual void answer() = 0;                       // A: the result comes from the modem
    virtual void information(std::string_view text) = 0;
};

// Runs one command line (the text after "AT"). Returns the result that ends it, or nothing when
// a command of the line gives the result itself.
std::optional<ModemResult> run_command_line(std::string_view line, ModemActions& modem);

} // namespace pc
