// The per-service resets that qarplat_install_services_reset runs.
#pragma once

void qarplat_event_log_reset();
void qarplat_file_root_reset();
void qarplat_registry_reset();
void qarplat_spooler_reset();
void qarplat_devices_reset();
void qarplat_windows_reset();
void qarplat_processes_reset();
void qarplat_version_reset();
