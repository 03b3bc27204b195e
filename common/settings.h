// The run-time settings from the command line, and the parser that fills them.
//
// The arguments are upper-cased in place, as on DOS; keywords then match exactly and anything that
// is not a keyword is read as the speed number. INITMAP writes the map template at the moment it is
// met, under the map file name in force then.
#pragma once

#include <cstdint>

struct Settings {
    int16_t com_port = 1;
    uint16_t baud = 1200;
    int16_t baud_code = 4;
    int16_t noint = 0;
    int16_t automap = 0;
    int16_t parity = 2;    // 1 odd, 2 none, 3 even
    int16_t data_bits = 3; // 2: 7 data bits, 3: 8 data bits
    int16_t pulse = 0;
    int16_t bargain = 0;
    char map_file_name[80] = "zn.map";
    const char* save_file_name = "zn.sav"; // refers to the argument's own storage
    const char* save_mode = "wb";          // "wb" or "ab"; "ab" too after the file refused a write
    char phone_number[80] = "";
    const char* line = "MODEM"; // what the COM port is wired to (LINE:), the argument verbatim
};

extern Settings settings;

// The settings of a command line without arguments, as at start.
void reset_settings_state();

// Fills settings from the arguments; ends the program on bad input.
void parse_command_line(int argc, char** argv);
