#pragma once
// Start-up and wait timestamps for measuring by hand: with QY_TRACE_TIMES set
// in the environment, each mark writes "qy-time <ms> <what>" to standard
// error, <ms> counted from the first mark (or BAtraceTimesStart). Without
// the switch a mark costs one test of a cached flag.

// The switch's name.
inline constexpr char kBAtraceTimesSwitch[] = "QY_TRACE_TIMES";

// Whether marks are written (read once from the environment).
bool BAtraceTimesOn();
// Sets the origin of the times to now (the program's start).
void BAtraceTimesStart();
// Writes one mark; what is a short constant text. Safe from any thread.
void BAtraceTime(const char *what);
