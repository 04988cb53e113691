// Why the BER decoder refused a datagram. Callers see kErrDecode (-250) whatever the reason; the
// reason reaches the decoder's one log line of the refusal.
#pragma once

#include <cstdint>

enum class BerFault : uint8_t {
  kNone,
  // Found by the read cursor.
  kOutOfData,        // the bytes end inside an element
  kUnexpectedTag,    // another tag than the message has at that place
  kBadLength,        // the indefinite form, or a length above 32 bits
  kIntegerTooLarge,  // integer content that does not fit its type
  // Found by the decoder.
  kLengthMismatch,  // a length that the element's type or the element holding it does not allow
  kBadOid,          // a sub-identifier above 32 bits, or more components than an OID holds
  kNotSupported,    // a message the decoder does not read (an SNMPv2c trap header)
  // Refusals with log texts of their own.
  kUnsupportedVersion,
  kUnknownPduType,
  kPduLength,
  kErrorStatus,
  kGenericTrap,
  kVarBindListLength,
  kUnknownValueType,
  kVarBindLength,
  kOidFormat,
  kCounter64Format,
  kMessageTruncated,
};

// The log text of a reason. The reasons the cursor and the decoder find in general are named
// with where they were found ("%s at byte N."); the others have a whole line of their own.
const char* ber_fault_text(BerFault fault);
bool ber_fault_has_own_line(BerFault fault);
