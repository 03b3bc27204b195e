// Sending texts and numbers to the game, byte by byte.
#include "game/send_text.h"

#include <cstdio>

#include "serial/serial_port.h"

void send_text(const char* text) {
    for (const char* ch = text; *ch != '\0'; ++ch) serial_send(int16_t(uint8_t(*ch)));
}

void send_number_line(int32_t number) {
    char text[16];
    snprintf(text, sizeof text, "%d\r", int(number));
    send_text(text);
}
