// The orderly end's hold on the break. From its first step until the map is written, shutdown
// keeps breaks aside (a hook that drops them sits on the break vector), so a second Ctrl-Break or
// signal neither re-enters it nor cuts the map save short.
#pragma once

// True from shutdown's first step until the break vector is back as start-up found it.
bool shutdown_holds_break();

// For a fatal error inside shutdown (the map cannot be written): puts the break vector back and
// ends the program with status, without the closing message. Never returns.
[[noreturn]] void end_shutdown_failed(int status);
