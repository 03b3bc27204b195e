// From the terminal's bytes to the machine's keyboard, shift state and mouse.
//
// The bytes go through the key decoder into a queue of pending events, which is handed to the
// machine at the program's pace: keys while the keyboard queue has room (the rest waits, as a
// paste that outruns the program does), shift states and mouse reports at once. Two rules keep
// what the user did intact:
// - mouse motion only moves the pointer, so a report that just follows another with the same
//   buttons and shift replaces it in the queue;
// - a change of the buttons waits until the program has read the mouse since the change before
//   (or until button_wait_ns has passed), so a click that arrives in one read is seen pressed
//   before it is seen released.
// The queue is bounded; a key that finds it full rings the bell, as the BIOS does at a full
// buffer. The pump reads nothing and knows no curses: the front end feeds it what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace pc {

// Where the events go: the machine, or a fake in tests.
class InputTarget {
  public:
    virtual ~InputTarget() = default;
    virtual bool keyboard_full() = 0;
    virtual void key_arrived(uint16_t keystroke) = 0;
    virtual void shift_state(uint8_t flags) = 0;
    // The pointer's cell and the held buttons (bit 0 left, 1 right, 2 middle).
    virtual void mouse_report(int col, int row, uint16_t buttons) = 0;
    // Whether the program read the mouse since the last report.
    virtual bool mouse_report_seen() = 0;
    virtual void bell() = 0;
};

class InputPump {
  public:
    static constexpr int64_t button_wait_ns = 100'000'000;
    static constexpr size_t max_pending_events = 4096;
    static constexpr int64_t never = KeyDecoder::never;

    // Decodes bytes read from the terminal at now_ns and queues what they give.
    void feed(const uint8_t* bytes, size_t count, int64_t now_ns, InputTarget& target);
    // Resolves what the decoder holds once its delay has passed (a bare Esc) and queues it.
    void flush(int64_t now_ns, InputTarget& target);
    // Hands the target what it can take now; true when it was given something.
    bool deliver(int64_t now_ns, InputTarget& target);

    bool pending() const { return !pending_.empty(); }
    // When flush or deliver may have something new to do without new bytes, or never.
    int64_t due_ns() const;

  private:
    void queue(InputTarget& target);
    bool deliver_mouse(const InputEvent& e, int64_t now_ns, InputTarget& target);

    KeyDecoder decoder_;
    std::vector<InputEvent> decoded_;
    std::deque<InputEvent> pending_;
    uint16_t delivered_buttons_ = 0;
    bool unseen_button_change_ = false;
    int64_t button_wait_since_ns_ = never;
};

} // namespace pc
