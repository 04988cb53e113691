#include "worker/netsnmp/netsnmp_status.h"

#include "corvane/qar_status.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>

namespace {

constexpr int kFirstLibraryError = -64;
constexpr long kHighestErrorStatus = 18;
constexpr int kErrorStatusOutOfRange = 100;

// Indexed by -error; 0 is "No error".
// clang-format off
constexpr int kStatusOfLibraryError[] = {
    kOk,                                                                      //   0
    kErrSnmpLibrary, kErrSnmpLibrary, kErrBadArgument, kErrBadArgument,       //  -1..-4
    kErrBadArgument, kErrSnmpLibrary, kErrSnmpLibrary, kErrSnmpLibrary,       //  -5..-8
    kErrSnmpLibrary, kErrSnmpLibrary, kErrDecode, kErrSend,                   //  -9..-12
    kErrDecode, kErrBadArgument, kErrSnmpLibrary, kErrSnmpLibrary,            // -13..-16
    kErrBadArgument, kErrSnmpLibrary, kErrBadArgument, kErrSnmpLibrary,       // -17..-20
    kErrSnmpLibrary, kErrSnmpLibrary, kErrBadArgument, kErrTimeout,           // -21..-24
    kErrNoResponse, kErrSnmpLibrary, kErrBadArgument, kErrBadArgument,        // -25..-28
    kErrDecode, kErrSecurity, kErrDecode, kErrNoResponse,                     // -29..-32
    kErrSecurity, kErrSecurity, kErrSecurity, kErrSecurity,                   // -33..-36
    kErrSecurity, kErrDecode, kErrSnmpLibrary, kErrSnmpLibrary,               // -37..-40
    kErrDecode, kErrSecurity, kErrSecurity, kErrSecurity,                     // -41..-44
    kErrBadArgument, kErrSecurity, kErrDecode, kErrDecode,                    // -45..-48
    kErrDecode, kErrDecode, kErrSnmpLibrary, kErrSnmpLibrary,                 // -49..-52
    kErrSnmpLibrary, kErrSnmpLibrary, kErrSnmpLibrary, kErrBadArgument,       // -53..-56
    kErrBadArgument, kErrBadArgument, kErrBadArgument, kErrBadArgument,       // -57..-60
    kErrBadArgument, kErrNoMemory, kErrSnmpLibrary, kErrDecode,               // -61..-64
};
// clang-format on
static_assert(sizeof kStatusOfLibraryError / sizeof kStatusOfLibraryError[0] ==
              1 - kFirstLibraryError);

}  // namespace

int map_snmp_status(int synch_status) {
  if (synch_status == STAT_SUCCESS) return kOk;
  if (synch_status == STAT_TIMEOUT) return kErrTimeout;
  return kErrFailed;
}

int map_snmp_error(int library_error) {
  if (library_error > 0 || library_error < kFirstLibraryError) return kErrSnmpLibrary;
  return kStatusOfLibraryError[-library_error];
}

int map_error_status(long error_status) {
  if (error_status < 0 || error_status > kHighestErrorStatus) return kErrorStatusOutOfRange;
  return static_cast<int>(error_status);
}

void log_snmp_error(snmp_session* session, const char* call_name) {
  int system_error = 0;
  int library_error = 0;
  char* message = nullptr;
  if (session != nullptr) snmp_error(session, &system_error, &library_error, &message);
  IQarLogger* logger = snmp_logger.get();
  if (system_error != 0 && library_error != 0 && message != nullptr && message[0] != '\0') {
    logger->log(kLogError, "%s(): ErrNo = %d, SnmpErrNo = %d, %s", call_name, system_error,
                library_error, message);
  } else {
    logger->log(kLogError, "%s(): unknown", call_name);
  }
  std::free(message);
}
