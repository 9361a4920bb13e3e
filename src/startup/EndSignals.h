#pragma once

// The signals that ask a program to end (SIGTERM, SIGHUP, SIGINT), and SIGXFSZ. Only
// async-signal-safe work happens in the handlers: the program acts on them between its steps.

namespace velocitor {

// A write beyond the file size limit (ulimit -f) then fails with EFBIG and is reported like a
// full disk, instead of killing the program in the middle of a save.
void IgnoreFileSizeSignal();

// The commands: an end signal is noted, and interrupts a wait; the command asks between its
// steps.
void NoteEndSignals();
// The end signal noted, or 0.
int EndSignalNoted();

// The window: each end signal writes one byte to a socket; the event loop reads its other
// end, returned here (-1 when no socket could be made; the signals keep their default then).
int RouteEndSignalsToSocket();
// Reads the byte an end signal wrote (after the returned socket became readable).
void TakeEndSignal(int socket);

} // namespace velocitor
