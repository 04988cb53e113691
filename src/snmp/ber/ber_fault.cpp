#include "snmp/ber/ber_fault.h"

const char* ber_fault_text(BerFault fault) {
  switch (fault) {
    case BerFault::kNone: return "no fault";
    case BerFault::kOutOfData: return "out of data";
    case BerFault::kUnexpectedTag: return "unexpected tag";
    case BerFault::kBadLength: return "bad length";
    case BerFault::kIntegerTooLarge: return "integer too large for its type";
    case BerFault::kLengthMismatch: return "length mismatch";
    case BerFault::kBadOid: return "bad object identifier";
    case BerFault::kNotSupported: return "unsupported pdu";
    case BerFault::kUnsupportedVersion: return "decode error: unsupported snmp version.";
    case BerFault::kUnknownPduType: return "decode error: unknown pdu type.";
    case BerFault::kPduLength: return "decode error: pdu length is wrong.";
    case BerFault::kErrorStatus: return "decode error: error_status's value is wrong.";
    case BerFault::kGenericTrap: return "decode error: generic trap No. > 6. ";
    case BerFault::kVarBindListLength: return "decode error: length of var bind list is wrong.";
    case BerFault::kUnknownValueType: return "decode error: unknown asn type.";
    case BerFault::kVarBindLength: return "decode error: length of var bind is wrong.";
    case BerFault::kOidFormat: return "decode error. oid format is wrong.";
    case BerFault::kCounter64Format: return "decode error: counter64 format is wrong.";
    case BerFault::kMessageTruncated:
      return "decode error: lack of received packet. can't go on decoding any more.";
  }
  return "unknown fault";
}

bool ber_fault_has_own_line(BerFault fault) { return fault >= BerFault::kUnsupportedVersion; }
