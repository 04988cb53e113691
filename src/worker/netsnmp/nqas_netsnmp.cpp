#include "worker/netsnmp/nqas_netsnmp.h"

#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "worker/crypto/nqas_crypto.h"

#include <net-snmp/net-snmp-config.h>
// The library's logging header gives the LOG_ priorities (from syslog.h where there is one).
#include <net-snmp/net-snmp-includes.h>

#include <atomic>
#include <cstring>

namespace NQasNetSnmp {

namespace {

constexpr int kDefaultPort = 161;

std::atomic<bool> g_system_crypto{false};
bool g_process_started = false;  // under the operation lock
bool g_binding_checked = false;  // under the operation lock

int log_level_of(int priority) {
  if (priority <= LOG_ERR) return kLogError;
  if (priority == LOG_WARNING) return kLogWarn;
  if (priority == LOG_DEBUG) return kLogDebug;
  return kLogInfo;
}

int forward_log_line(int, int, void* server_arg, void*) {
  auto* message = static_cast<const snmp_log_message*>(server_arg);
  if (message != nullptr && message->msg != nullptr) {
    // The library ends its lines itself; the logger's outputs add their own line end.
    int length = static_cast<int>(std::strlen(message->msg));
    if (length > 0 && message->msg[length - 1] == '\n') --length;
    snmp_logger.get()->log(log_level_of(message->priority), "%.*s", length, message->msg);
  }
  return SNMPERR_SUCCESS;
}

void route_log_output() {
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, forward_log_line, nullptr);
  netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
}

// The store is emptied by every shut-down, so these are set again before every start-up.
void set_library_options() {
  for (int option : {NETSNMP_DS_LIB_DONT_READ_CONFIGS, NETSNMP_DS_LIB_DONT_PERSIST_STATE,
                     NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE,
                     NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, NETSNMP_DS_LIB_REVERSE_ENCODE}) {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, option, 1);
  }
  // The application type "": configuration handlers are registered under it.
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "");
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_HEX_OUTPUT_LENGTH, 16);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DEFAULT_PORT, kDefaultPort);
}

void register_defaults() {
  netsnmp_register_default_domain("snmp", "udp");
  netsnmp_register_default_domain("snmptrap", "udp");
  for (const char* domain : {"udp", "tcp", "udp6", "tcp6"}) {
    netsnmp_register_default_target("snmp", domain, ":161");
    netsnmp_register_default_target("snmptrap", domain, ":162");
  }
  netsnmp_register_default_target("snmp", "ipx", "/36879");
  netsnmp_register_default_target("snmptrap", "ipx", "/36880");
}

void check_crypto_binding(uint64_t random_calls_before) {
  if (g_binding_checked) return;
  g_binding_checked = true;
  // USM seeds its salts from sc_random while it starts; the system's random source counts them.
  g_system_crypto = NQasCrypto::random_calls() != random_calls_before;
  if (!g_system_crypto) {
    snmp_logger.get()->log(
        kLogWarn,
        "Net-SNMP library was loaded before corvane: its SNMPv3 cryptography is its own, "
        "not the platform crypto service");
  }
}

}  // namespace

void start_library() {
  set_library_options();
  if (!g_process_started) {
    g_process_started = true;
    // The library's internal start-up runs once per process; it registers callbacks that a
    // per-operation start-up must not find.
    netsnmp_session dummy;
    snmp_sess_init(&dummy);
    clear_callback();
  }
  snmp_debug_init();
  netsnmp_container_init_list();
  init_callbacks();
  route_log_output();
  init_snmp_logging();
  snmp_init_statistics();
  register_mib_handlers();
  init_snmp_transport();
  register_defaults();
  init_snmpv3("");
  init_snmp_alarm();
  init_snmp_enum("");
  init_vacm();
  uint64_t random_calls = NQasCrypto::random_calls();
  // USM seeds its salt counters here.
  NQasCrypto::salt_seeding(true);
  read_premib_configs();
  NQasCrypto::salt_seeding(false);
  check_crypto_binding(random_calls);
}

// The stock shut-down without snmp_store and shutdown_mib, and without the certificate store,
// which this start-up never loads.
void stop_library() {
  // Handlers are found again under the type they were registered with; under another the library's
  // unregistering loop never ends.
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "");
  snmp_call_callbacks(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_SHUTDOWN, nullptr);
  shutdown_snmp_logging();
  snmp_alarm_unregister_all();
  snmp_close_sessions();
  netsnmp_transport_filter_cleanup();
  unregister_all_config_handlers();
  netsnmp_container_free_list();
  clear_sec_mod();
  clear_snmp_enum();
  netsnmp_clear_tdomain_list();
  clear_callback();
  netsnmp_ds_shutdown();
  netsnmp_clear_default_target();
  netsnmp_clear_default_domain();
  shutdown_secmod();
  shutdown_snmp_transport();
  shutdown_data_list();
  snmp_debug_shutdown();
}

bool library_uses_system_crypto() { return g_system_crypto.load(); }

}  // namespace NQasNetSnmp
