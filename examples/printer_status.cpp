// A host program: loads libcorvane, opens one printer over SNMPv1 and prints a short status
// report. It uses only the exported interface (include/corvane).
//   printer_status <address> [port] [community]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/corvane.h"

namespace {

// sysDescr is added with instance true, so the request names sysDescr.0; the two status OIDs
// already end in their row index and are added without a suffix.
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1";
constexpr const char* kHrDeviceStatus = "1.3.6.1.2.1.25.3.2.1.5.1";
constexpr const char* kHrPrinterStatus = "1.3.6.1.2.1.25.3.5.1.1.1";
constexpr const char* kSuppliesDescription = "1.3.6.1.2.1.43.11.1.1.6";
constexpr const char* kSuppliesLevel = "1.3.6.1.2.1.43.11.1.1.9";

// Index 0 is a placeholder so a status indexes the table directly (3 gives "warning"); anything
// outside 1 to 5, including the -1 of a missing object, prints "?".
const char* device_status_name(int status) {
  static const char* const names[] = {"?", "unknown", "running", "warning", "testing", "down"};
  return status >= 1 && status <= 5 ? names[status] : "?";
}

const char* printer_status_name(int status) {
  static const char* const names[] = {"?", "other", "unknown", "idle", "printing", "warmup"};
  return status >= 1 && status <= 5 ? names[status] : "?";
}

// The negative values are special supply levels; any other number is printed as it is.
std::string level_text(int level) {
  if (level == -1) return "other";
  if (level == -2) return "unknown";
  if (level == -3) return "some remaining";
  return std::to_string(level);
}

// Gives an empty text for a null value or byte string, copies by length so embedded NULs survive,
// and releases the byte string it received.
std::string value_text(IQasValue* value) {
  std::string text;
  IQarByteString* bytes = value != nullptr ? value->to_string(nullptr) : nullptr;
  if (bytes != nullptr) {
    if (bytes->get_data() != nullptr) text.assign(bytes->get_data(), bytes->get_length());
    bytes->release();
  }
  return text;
}

int fail(const char* what, int status) {
  std::fprintf(stderr, "%s failed: %d\n", what, status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <address> [port] [community]\n", argv[0]);
    return 2;
  }
  const char* host = argv[1];
  // Defaults to the standard SNMP port 161 when no port is given.
  uint16_t port = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 161);

  QarLong err = 0;
  IQarGetData* printer = qar_create_get_data(&err);
  if (printer == nullptr) return fail("qar_create_get_data", err);
  if (argc > 3) printer->set_community(argv[3]);
  int type_err = 0;
  // type_err is not checked: a host that is no numeric address gives kAddressNone, and open then
  // refuses it with kErrBadArgument.
  AddressType type = printer->get_address_type(host, &type_err);
  // Version 1 selects SNMPv1 with the community; 1000 ms per try, 2 retries, and max_message_size
  // 0 selects the cap.
  int status = printer->open(host, type, port, 1, nullptr, 1000, 2, 0);
  if (status != kOk) {
    printer->release();
    return fail("open", status);
  }

  char description[kQarMaxStringLength + 1] = "";
  printer->add_oid(kSysDescr, true);
  status = printer->get_string(description);
  if (status != kOk) {
    printer->release();
    return fail("GET sysDescr", status);
  }
  // get_integers takes both bindings out in order, so states[0] is the device status and states[1]
  // the printer status.
  int states[2] = {0, 0};
  printer->add_oid(kHrDeviceStatus, false);
  printer->add_oid(kHrPrinterStatus, false);
  status = printer->get_integers(states, 2);
  if (status != kOk) {
    printer->release();
    return fail("GET status", status);
  }

  // The supplies table, both columns in one walk: each answer holds a description and a level.
  IQarPtrList<IQasPdu>* supplies = qas_create_pdu_list(&err);
  printer->add_oid(kSuppliesDescription, false);
  printer->add_oid(kSuppliesLevel, false);
  // The earlier reads took every binding out, so the walk starts at the description column; its
  // status is checked only after the report, which prints whatever rows came.
  status = printer->walk(supplies, kSuppliesDescription);

  std::printf("Printer %s port %u\n", host, static_cast<unsigned>(port));
  std::printf("  Description     %s\n", description);
  std::printf("  Device status   %s (%d)\n", device_status_name(states[0]), states[0]);
  std::printf("  Printer status  %s (%d)\n", printer_status_name(states[1]), states[1]);
  std::printf("  Supplies        level\n");
  QarPtrListPosition<IQasPdu>* pos = supplies->create_position(nullptr);
  for (IQasPdu* answer = supplies->get_at(pos); answer != nullptr;
       supplies->move_next(pos), answer = supplies->get_at(pos)) {
    IQasVarBindList* row = answer->get_var_bind_list();
    // An answer with fewer than two bindings has no level to pair with its description and is
    // skipped.
    if (row == nullptr || row->get_count() < 2) continue;
    std::string name = value_text(row->get_at(0)->get_value());
    int level = row->get_at(1)->get_value()->get_int32(nullptr);
    std::printf("    %-28s %s\n", name.c_str(), level_text(level).c_str());
  }
  supplies->release_position(pos);
  supplies->release();
  printer->release();
  // A failed walk still exits with 1, after the partial report.
  if (status != kOk) return fail("walk of the supplies", status);
  return 0;
}
