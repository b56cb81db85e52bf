#pragma once

// A wait for the database that the user would notice: told when it has lasted half a second
// (true) and when it ends (false), so the window can show that it waits. One thread: the
// signal runs inside the wait and must not use the database.
using LongWaitSignal = void (*)(bool waiting);
inline constexpr int kLongWaitMs = 500;
void set_long_wait_signal(LongWaitSignal signal);
