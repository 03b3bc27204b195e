#include "platform/lines/hayes_commands.h"

#include <cctype>
#include <charconv>
#include <string>

namespace pc {

namespace {

// S registers as a modem leaves the factory: auto-answer off, '+' escape, CR, LF, BS, 50 s to
// wait for carrier, one second of guard time.
struct RegisterDefault {
    uint8_t reg;
    uint8_t value;
};
constexpr RegisterDefault register_defaults[] = {
    {2, 43}, {3, 13}, {4, 10},  {5, 8},   {6, 2},   {7, 50},
    {8, 2},  {9, 6},  {10, 14}, {11, 95}, {12, 50},
};

struct ResultWord {
    ModemResult result;
    const char* text;
};
constexpr ResultWord result_words[] = {
    {ModemResult::ok, "OK"},       {ModemResult::connect, "CONNECT"},
    {ModemResult::ring, "RING"},   {ModemResult::no_carrier, "NO CARRIER"},
    {ModemResult::error, "ERROR"},
};
// In the order of their codes, so a result finds its word at once.
constexpr bool words_in_code_order() {
    for (size_t i = 0; i < sizeof result_words / sizeof result_words[0]; ++i)
        if (size_t(result_words[i].result) != i) return false;
    return true;
}
static_assert(words_in_code_order());

// Extended result codes (X1 and up) of CONNECT at each rate.
struct ConnectCode {
    unsigned rate_bps;
    int code;
};
constexpr ConnectCode connect_codes[] = {
    {300, 1},    {600, 9},    {1200, 5},   {2400, 10},  {4800, 11},  {7200, 13},   {9600, 12},
    {12000, 14}, {14400, 15}, {19200, 16}, {38400, 17}, {57600, 18}, {115200, 19},
};

enum class Flow { next, fail, done };

// The commands that take an optional number; the ones that end the line return done.
struct Command {
    char letter;
    int max_value;
    Flow (*run)(ModemActions&, int value);
};
constexpr Command commands[] = {
    {'A', 0, [](ModemActions& m, int) { return m.answer(), Flow::done; }},
    {'B', 1, [](ModemActions&, int) { return Flow::next; }}, // Bell or CCITT: both fine
    {'E', 1, [](ModemActions& m, int v) { return m.settings().echo = v, Flow::next; }},
    {'H', 1,
     [](ModemActions& m, int v) {
         if (v == 0) m.hang_up(); // H1 (off hook) changes nothing on a network modem
         return Flow::next;
     }},
    {'I', 9,
     [](ModemActions& m, int) { return m.information("Navigor built-in modem"), Flow::next; }},
    {'L', 3, [](ModemActions&, int) { return Flow::next; }}, // speaker volume
    {'M', 3, [](ModemActions&, int) { return Flow::next; }}, // speaker on or off
    {'N', 1, [](ModemActions&, int) { return Flow::next; }},
    {'O', 1, [](ModemActions& m, int) { return m.go_online(), Flow::done; }},
    {'P', 0, [](ModemActions&, int) { return Flow::next; }}, // pulse dialling by default
    {'Q', 1, [](ModemActions& m, int v) { return m.settings().quiet = v, Flow::next; }},
    {'T', 0, [](ModemActions&, int) { return Flow::next; }}, // tone dialling by default
    {'V', 1, [](ModemActions& m, int v) { return m.settings().verbose = v, Flow::next; }},
    {'W', 2, [](ModemActions&, int) { return Flow::next; }},
    {'X', 4, [](ModemActions& m, int v) { return m.settings().x_level = v, Flow::next; }},
    {'Y', 1, [](ModemActions&, int) { return Flow::next; }},
    {'Z', 1, [](ModemActions& m, int) { return m.reset(), Flow::next; }},
};

// Where each letter's command stands in commands (-1: none), so a letter is looked up at once.
constexpr std::array<int8_t, 26> command_of_letter = [] {
    std::array<int8_t, 26> index{};
    index.fill(-1);
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i)
        index[size_t(commands[i].letter - 'A')] = int8_t(i);
    return index;
}();

// The ampersand commands a terminal program sends in its set-up strings; &F restores defaults,
// the others describe hardware this modem does not have and are accepted as they are.
constexpr char ampersand_letters[] = "CDFKQSW";

class Parser {
  public:
    Parser(std::string_view line, ModemActions& modem) : line_(line), modem_(modem) {}

    std::optional<ModemResult> run() {
        while (pos_ < line_.size()) {
            char c = char(std::toupper(static_cast<unsigned char>(line_[pos_++])));
            if (c == ' ') continue;
            Flow flow = c == 'D'   ? dial()
                        : c == 'S' ? s_register()
                        : c == '&' ? ampersand()
                                   : simple(c);
            if (flow == Flow::fail) return ModemResult::error;
            if (flow == Flow::done) return std::nullopt;
        }
        return ModemResult::ok;
    }

  private:
    // A decimal number at the cursor; -1 when there is none.
    int number() {
        int value = -1;
        while (pos_ < line_.size() && std::isdigit(static_cast<unsigned char>(line_[pos_]))) {
            value = (value < 0 ? 0 : value) * 10 + (line_[pos_++] - '0');
            if (value > 9999) value = 9999; // clamp: no register or option is that large
        }
        return value;
    }

    Flow simple(char letter) {
        if (letter < 'A' || letter > 'Z') return Flow::fail;
        const int index = command_of_letter[size_t(letter - 'A')];
        if (index < 0) return Flow::fail;
        const Command& cmd = commands[index];
        int value = number();
        if (value < 0) value = 0;
        if (value > cmd.max_value) return Flow::fail;
        return cmd.run(modem_, value);
    }

    Flow ampersand() {
        if (pos_ >= line_.size()) return Flow::fail;
        char c = char(std::toupper(static_cast<unsigned char>(line_[pos_++])));
        (void)number();
        for (const char* a = ampersand_letters; *a; ++a) {
            if (*a != c) continue;
            if (c == 'F') modem_.settings().reset();
            return Flow::next;
        }
        return Flow::fail;
    }

    // Sn selects a register, Sn? reads it, Sn=v sets it; a bare "S?" or "S=v" uses the last.
    Flow s_register() {
        int reg = number();
        if (reg >= 0) selected_ = reg;
        if (selected_ < 0 || selected_ >= int(ModemSettings::register_count)) return Flow::fail;
        if (pos_ < line_.size() && line_[pos_] == '?') {
            ++pos_;
            char text[4];
            unsigned v = modem_.settings().s[size_t(selected_)];
            text[0] = char('0' + v / 100);
            text[1] = char('0' + v / 10 % 10);
            text[2] = char('0' + v % 10);
            text[3] = 0;
            modem_.information(text);
            return Flow::next;
        }
        if (pos_ < line_.size() && line_[pos_] == '=') {
            ++pos_;
            int value = number();
            if (value < 0) value = 0;
            if (value > 255) return Flow::fail;
            modem_.settings().s[size_t(selected_)] = uint8_t(value);
        }
        return Flow::next;
    }

    // D, DT or DP: the rest of the line, without spaces, is host or host:port.
    Flow dial() {
        if (pos_ < line_.size()) {
            char m = char(std::toupper(static_cast<unsigned char>(line_[pos_])));
            if (m == 'T' || m == 'P') ++pos_;
        }
        const std::string_view rest = line_.substr(pos_);
        pos_ = line_.size();
        // Most addresses are typed without spaces: the rest of the line is the address as it is.
        if (rest.find_first_of(" ;") == std::string_view::npos) {
            if (rest.empty()) return Flow::fail;
            modem_.dial(rest);
            return Flow::done;
        }
        std::string address;
        for (char c : rest) {
            if (c != ' ' && c != ';') address += c;
        }
        if (address.empty()) return Flow::fail;
        modem_.dial(address);
        return Flow::done;
    }

    std::string_view line_;
    ModemActions& modem_;
    size_t pos_ = 0;
    int selected_ = 0;
};

} // namespace

void ModemSettings::reset() {
    echo = true;
    verbose = true;
    quiet = false;
    x_level = 0;
    s.fill(0);
    for (const auto& d : register_defaults) s[d.reg] = d.value;
}

void append_result(ByteQueue& out, ModemResult result, const ModemSettings& settings,
                   unsigned rate_bps) {
    if (settings.quiet) return;
    int code = int(result);
    const bool with_rate = result == ModemResult::connect && settings.x_level >= 1;
    if (with_rate) {
        for (const auto& c : connect_codes) {
            if (c.rate_bps == rate_bps) code = c.code;
        }
    }
    const uint8_t cr = settings.line_end();
    const uint8_t lf = settings.line_feed();
    char digits[16];
    if (!settings.verbose) {
        const char* end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        out.append(digits, size_t(end - digits));
        out.push_back(cr);
        return;
    }
    const std::string_view word = result_words[size_t(result)].text;
    out.push_back(cr);
    out.push_back(lf);
    out.append(word.data(), word.size());
    if (with_rate) {
        out.push_back(' ');
        const char* end = std::to_chars(digits, digits + sizeof digits, rate_bps).ptr;
        out.append(digits, size_t(end - digits));
    }
    out.push_back(cr);
    out.push_back(lf);
}

void append_information(ByteQueue& out, std::string_view text, const ModemSettings& settings) {
    const uint8_t cr = settings.line_end();
    const uint8_t lf = settings.line_feed();
    if (settings.verbose) {
        out.push_back(cr);
        out.push_back(lf);
    }
    out.append(text.data(), text.size());
    out.push_back(cr);
    out.push_back(lf);
}

std::optional<ModemResult> run_command_line(std::string_view line, ModemActions& modem) {
    return Parser(line, modem).run();
}

} // namespace pc
