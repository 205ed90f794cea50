#pragma once

class QObject;

namespace moye {

// For the start-up benchmark: when the environment names MOYE_SHOWN_PROBE, the first
// frame of `window` prints "shown <monotonic ms>" on standard output and the program
// quits. Nothing happens otherwise.
void probeFirstFrame(QObject& window);

// The monotonic clock the probe reports, in milliseconds (the clock QElapsedTimer uses).
long long monotonicMs();

}  // namespace moye
