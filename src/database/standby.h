#pragma once

// A server may promise that every change it confirms is on its synchronous standby too. When
// that standby goes silent (dead, cut off), a change can be kept on the main server alone; the
// program says so instead of "recorded", and every till shows it until the standby confirms
// again. On the file, and on a server with no synchronous standby, there is nothing to lose.

// What the program's words are for a change the standby has not confirmed.
inline constexpr const char* kMainServerOnly =
    "Recorded on the main server only: its standby has not confirmed it.";

// Whether the standby confirms what is sent, as far as this program knows now.
bool standby_confirming();

// Looks again without holding the window: sends a small check when none is out and it is time
// for one, reads the answer of one sent before. Called every second or so.
void watch_standby();

// Whether the last change this program committed on the server is on the main server only.
bool last_change_on_main_only();
