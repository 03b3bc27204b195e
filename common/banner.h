// The banner's lines, shown at start-up on standard output and again when game mode begins.
#pragma once

inline constexpr const char* banner_title = "Navigor - Revision: C.2";
inline constexpr const char* banner_attribution = "Rebuilt for Linux by the Navigor developers";
inline constexpr const char* banner_location = "Runs in any terminal; dials by modem or telnet";
inline constexpr const char* banner_esc_hint = "Please use 'Esc' when Exiting program.";
