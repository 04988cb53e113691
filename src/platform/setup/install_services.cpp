#include "platform/setup/install_services.h"

#include "platform/module_table.h"
#include "platform/setup/reset_hooks.h"

void qarplat_install_services_reset() {
  qarplat_event_log_reset();
  qarplat_file_root_reset();
  qarplat_registry_reset();
  qarplat_spooler_reset();
  qarplat_devices_reset();
  qarplat_windows_reset();
  qarplat_processes_reset();
  qarplat_version_reset();
  qarplat_modules_reset();
}
