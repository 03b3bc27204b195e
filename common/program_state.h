// The program's state put back as it stood when the process started.
//
// The program keeps its state in globals, as a DOS program does, and ran once per process. A test
// runs it many times in one process, so before each run it calls reset_program_state, which calls
// the small reset each part keeps beside its own state (the settings, the modes and the
// shutdown's progress, the lines being read and the trade, the map and its views, the serial ring
// and the tick counter, the console's window, capture, keyboard and mouse). A part that gains
// state gains a line in its reset. Defined in control/.
#pragma once

void reset_program_state();
