// Start-up and shut-down of the Net-SNMP library around one operation. The stock library keeps its
// state in process-wide globals, so callers hold the operation lock of NetSnmpLibraryScope: the
// library is started at entry and shut down at exit, and no operation sees another's state.
#pragma once

namespace NQasNetSnmp {

// The library's start-up without configuration files, persistent files, MIBs or output to
// stderr; its log lines go to the logger "snmp".
void start_library();
// The library's shut-down; saves nothing.
void stop_library();

// Whether the library's user-based security reached the system's random source in the first
// start-up (false while no start-up has run, or when the library is bound to its own).
bool library_uses_system_crypto();

}  // namespace NQasNetSnmp
