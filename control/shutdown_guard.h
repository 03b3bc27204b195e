// While the program ends, the break is set aside: a hook that drops it sits on the break vector,
// so a second Ctrl-Break or signal neither re-enters shutdown nor cuts the map save short.
#pragma once

// Hooks the dropping handler on the break vector.
void set_breaks_aside();
// Takes the dropping handler off again, if it is on; the vector holds what it held before.
void stop_setting_breaks_aside();
