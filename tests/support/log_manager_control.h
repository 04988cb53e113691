// Starts the process-wide log manager afresh, so that each test sees only its own loggers and
// outputs.
#pragma once

class QarLogManagerControl {
 public:
  // Destroys the manager with every logger and output; the next use builds a fresh one.
  static void reset();
};
