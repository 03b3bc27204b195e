// Turns the bytes a terminal sends for keys and the mouse into PC keystrokes, shift states and
// mouse reports.
//
// A terminal sends an ordinary key as its character (a UTF-8 sequence beyond ASCII), Ctrl with a
// letter as a control code, and other keys as escape sequences: CSI ("ESC [") or SS3 ("ESC O")
// followed by parameters and a final byte, with xterm's modifier parameter (CSI 1;5A is Ctrl-Up).
// Alt with a key arrives as ESC followed at once by the key, so a bare ESC means the Esc key only
// when nothing follows within esc_delay_ns; the front end calls flush() when flush_due_ns() comes.
// Mouse reports are xterm's SGR form, ESC [ < Cb ; Cx ; Cy and M (press, motion) or m (release);
// the decoder keeps which buttons are held.
//
// Keystrokes carry the PC's scan code in the high byte and the character in the low byte, as the
// keyboard BIOS gives them (a US layout). Sequences the decoder does not know, or that are
// malformed, are dropped whole; nothing is buffered beyond a fixed size, however long a sequence
// runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

struct InputEvent {
    enum class Kind : uint8_t { key, shift, mouse };
    Kind kind = Kind::key;
    uint16_t keystroke = 0; // key: scan code high, character low
    uint8_t shift = 0; // shift and mouse: the keyboard's shift byte (Shift 02h, Ctrl 04h, Alt 08h)
    int col = 0;       // mouse: the text cell, 0-based, clamped to the 80 x 25 screen
    int row = 0;
    uint16_t buttons = 0; // mouse: held buttons, bit 0 left, 1 right, 2 middle

    bool operator==(const InputEvent&) const = default;
};

class KeyDecoder {
  public:
    // How long a bare ESC waits for a key to make it Alt+key, and how long the rest of a started
    // sequence may take to arrive.
    static constexpr int64_t esc_delay_ns = 25'000'000;
    static constexpr int64_t sequence_delay_ns = 100'000'000;
    static constexpr int64_t never = INT64_MAX;

    void feed(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out);
    void feed(const uint8_t* bytes, size_t count, int64_t now_ns, std::vector<InputEvent>& out);
    // Resolves what is held once its delay has passed: a bare ESC becomes the Esc key, an
    // unfinished sequence is dropped.
    void flush(int64_t now_ns, std::vector<InputEvent>& out);
    // When flush() has something to resolve, or never.
    int64_t flush_due_ns() const;

  private:
    enum class State : uint8_t { ground, esc, csi, ss3, linux_fkey, x10_mouse, utf8 };
    static constexpr int max_params = 8;
    static constexpr int max_sequence_bytes = 64;

    void ground(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out);
    void after_esc(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out);
    void in_csi(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out);
    void in_ss3(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out);
    void in_utf8(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out);
    void dispatch_csi(uint8_t final_byte, std::vector<InputEvent>& out);
    void sgr_mouse(bool release, std::vector<InputEvent>& out);
    void x10_mouse(std::vector<InputEvent>& out);
    void start(State state, int64_t now_ns);

    State state_ = State::ground;
    int64_t since_ns_ = 0; // when the held bytes began to wait
    // The sequence being collected.
    uint8_t private_ = 0;
    int params_[max_params] = {};
    int param_count_ = 0;
    unsigned digits_mask_ = 0; // which parameters have digits
    bool malformed_ = false;
    int length_ = 0;
    // A UTF-8 character or an X10 mouse report being collected.
    uint8_t bytes_[4] = {};
    int have_ = 0;
    int need_ = 0;
    uint16_t held_buttons_ = 0;
};

} // namespace pc
