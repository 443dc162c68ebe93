#pragma once
// The thread that reads commands from the launcher's pipe and queues each one on the main queue.

namespace corvane {

// Starts it with a 64 KiB stack, reading `fd`. It ends the process: status 0 at the end of
// input or on a read error, 2 at a malformed header.
void startReaderThread(int fd);

} // namespace corvane
