// Starts the name and address service afresh.
#pragma once

class QarNetUtilityControl {
 public:
  // Forgets the instance, so that the next use chooses the form again.
  static void reset();
};
