// The command line: upper case and the comma rule first, then one walk over the arguments in which
// each keyword acts at once (INITMAP writes its template there and then), and last the speed check.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/settings.h"
#include "console/std_output.h"
#include "map/map_store.h"
#include "platform/pc.h"

Settings settings;

void reset_settings_state() {
    settings = Settings{};
}

namespace {

// A comma is the one character refused outright; the walk never sees it.
constexpr int comma_exit_status = 1;
constexpr int usage_exit_status = 1;

// The fields that hold a copy of their value: 79 characters and the terminator.
constexpr size_t name_field_chars = sizeof settings.map_file_name - 1;
static_assert(sizeof settings.map_file_name == sizeof settings.phone_number);

// The usage text: its seven lines go out in one write.
constexpr char usage_text[] = "Use: navigor [com port] [baudnum] [7bit / 8bit] [odd / even]\n"
                              "             [bbs: <ph#>] [pulse]\n"
                              "             [map: <name>]\n"
                              "             [save: <name>] [append]\n"
                              "     Default = Com1, 1200 baud, 8 bit, no parity, ZN.MAP, ZN.SAV\n"
                              "     Bauds = 300, 600, 1200, 2400, 4800, 9600, 19200, 38400\n"
                              "     I.e.  = navigor com2 2400 map: mine.map bbs: 555-1234\n";

// ---- Keywords that stand alone.

struct FlagKeyword {
    const char* text;
    void (*act)();
};

constexpr FlagKeyword flag_keywords[] = {
    {"ODD", [] { settings.parity = 1; }},       {"NONE", [] { settings.parity = 2; }},
    {"EVEN", [] { settings.parity = 3; }},      {"COM1", [] { settings.com_port = 1; }},
    {"COM2", [] { settings.com_port = 2; }},    {"COM3", [] { settings.com_port = 3; }},
    {"COM4", [] { settings.com_port = 4; }},    {"7BIT", [] { settings.data_bits = 2; }},
    {"8BIT", [] { settings.data_bits = 3; }},   {"NOINT", [] { settings.noint = -1; }},
    {"PULSE", [] { settings.pulse = -1; }},     {"APPEND", [] { settings.save_mode = "ab"; }},
    {"BARGAIN", [] { settings.bargain = -1; }}, {"AUTOMAP", [] { settings.automap = -1; }},
    {"INITMAP", [] { create_map_template(); }},
};

// ---- Keywords whose value is the very next argument, taken verbatim.

// A copied value must fit its field whole: a cut name would open some other file, a cut number
// would dial some other BBS.
void copy_name(char* field, const char* value, const char* what) {
    if (strlen(value) > name_field_chars) {
        fatal_error("%s too long (%d max)", what, int(name_field_chars));
    }
    strcpy(field, value);
}

struct ValueKeyword {
    const char* text;
    const char* missing; // the fatal message when the keyword is the last argument
    void (*take)(char* value);
};

constexpr ValueKeyword value_keywords[] = {
    {"MAP:", "Missing Map File Name",
     [](char* value) { copy_name(settings.map_file_name, value, "Map File Name"); }},
    {"BBS:", "Missing BBS Phone #",
     [](char* value) { copy_name(settings.phone_number, value, "BBS Phone #"); }},
    {"SAVE:", "Missing Save Filename", [](char* value) { settings.save_file_name = value; }},
    {"LINE:", "Missing Line Name", [](char* value) { settings.line = value; }},
};

// ---- The speed number.

struct SpeedTableRow {
    uint16_t hundreds;
    int16_t baud_code;
};

constexpr SpeedTableRow speed_table[] = {
    {3, 2}, {6, 3}, {12, 4}, {24, 5}, {48, 6}, {96, 7}, {192, 8}, {384, 9},
};

// The leading decimal number of an argument, as the 16-bit speed field holds it. A number whose
// size does not fit 16 bits, or a negative one, is marked rather than taken, since wrapping could
// turn it into a valid speed (65836 would become 300, -65236 too).
struct SpeedNumber {
    uint16_t value = 0;
    bool fits = true;
    bool digits = false; // false: a word that is not understood (it reads as 0)
};

SpeedNumber read_speed_number(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t magnitude = 0;
    SpeedNumber number;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number.digits = true;
        magnitude = magnitude * 10 + uint32_t(*text - '0');
        if (magnitude > 0xFFFF) {
            number.fits = false;
            magnitude = 0xFFFF; // keeps the sum bounded while the digits run on
        }
    }
    if (negative && magnitude != 0) number.fits = false;
    number.value = uint16_t(negative ? 0x10000 - magnitude : magnitude);
    return number;
}

// The speed argument in force when the walk ends, and whether it was a word rather than a number.
struct SpeedArgument {
    const char* text = nullptr;
    SpeedNumber number;
};

// The usage text keeps its seven lines; a word that was not understood is named beside it, on the
// error stream, with where the keywords the usage text leaves out are described. The caller ends
// the program: every call of a function that never returns costs a sanitized build a system call,
// and a command line that ends in usage is most of what a fuzzer tries.
void show_usage(const SpeedArgument& speed) {
    stdout_write(usage_text, sizeof usage_text - 1);
    if (speed.text && !speed.number.digits) {
        stderr_puts("navigor: ");
        stderr_puts(shown_name(speed.text).c_str());
        stderr_puts(" is not a word navigor knows; NONE, NOINT, AUTOMAP, BARGAIN, INITMAP and "
                    "LINE: are described in man navigor\n");
    }
}

void upper_case_and_refuse_commas(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (char* ch = argv[i]; *ch; ++ch) {
            if (*ch >= 'a' && *ch <= 'z') *ch = char(*ch - 'a' + 'A');
            if (*ch == ',') {
                stdout_puts("Spaces only please!\n");
                pc::dos_exit(comma_exit_status);
            }
        }
    }
}

// The keywords an argument can be, by its first letter: most arguments (a speed, a name, a number)
// can be none, and the few that can are compared whole with those only.
struct KeywordsOfALetter {
    uint8_t flag_count = 0;
    uint8_t flags[4] = {}; // into flag_keywords
    uint8_t value_count = 0;
    uint8_t values[2] = {}; // into value_keywords
};

constexpr auto keywords_by_letter = [] {
    std::array<KeywordsOfALetter, 256> table{};
    // More keywords of one letter than there is room for would write past a list: no constant.
    for (size_t i = 0; i < std::size(flag_keywords); ++i) {
        KeywordsOfALetter& letter = table[uint8_t(flag_keywords[i].text[0])];
        letter.flags[letter.flag_count++] = uint8_t(i);
    }
    for (size_t i = 0; i < std::size(value_keywords); ++i) {
        KeywordsOfALetter& letter = table[uint8_t(value_keywords[i].text[0])];
        letter.values[letter.value_count++] = uint8_t(i);
    }
    return table;
}();

// Acts on argv[i]; returns the index of the last argument it used.
int take_argument(int argc, char** argv, int i, SpeedArgument& speed) {
    const KeywordsOfALetter& candidates = keywords_by_letter[uint8_t(argv[i][0])];
    for (size_t k = 0; k < candidates.flag_count; ++k) {
        const FlagKeyword& keyword = flag_keywords[candidates.flags[k]];
        if (strcmp(argv[i], keyword.text) == 0) {
            keyword.act();
            return i;
        }
    }
    for (size_t k = 0; k < candidates.value_count; ++k) {
        const ValueKeyword& keyword = value_keywords[candidates.values[k]];
        if (strcmp(argv[i], keyword.text) == 0) {
            if (i + 1 >= argc) fatal_error("%s", keyword.missing);
            keyword.take(argv[i + 1]);
            return i + 1;
        }
    }
    speed.text = argv[i];
    speed.number = read_speed_number(argv[i]);
    settings.baud = speed.number.value;
    return i;
}

} // namespace

void parse_command_line(int argc, char** argv) {
    upper_case_and_refuse_commas(argc, argv);
    settings = Settings{};
    SpeedArgument speed;
    for (int i = 1; i < argc; ++i) i = take_argument(argc, argv, i, speed);
    if (speed.number.fits) {
        for (const SpeedTableRow& row : speed_table) {
            if (settings.baud / 100 == row.hundreds) {
                settings.baud_code = row.baud_code;
                return;
            }
        }
    }
    show_usage(speed);
    pc::dos_exit(usage_exit_status);
}
