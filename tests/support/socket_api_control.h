// Starts the socket API binding afresh, as a process that has not used it yet.
#pragma once

class NQarSocketAPIControl {
 public:
  // Frees the module and forgets the binding, so that the next load binds again.
  static void reset();
};
