#include "support/log_manager_control.h"

#include "runtime/log/qar_log_manager.h"

void QarLogManagerControl::reset() { QarLogManager::destroy(); }
