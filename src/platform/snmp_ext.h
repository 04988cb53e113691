// Records, constants and entry-point types of Windows SNMP extension agents ("inetmib1.dll").
// On Windows the SDK's snmp.h provides them. The name differs from snmp.h so that it cannot shadow
// Net-SNMP's headers; do not include both in one file (their ASN_ names are macros there).
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <snmp.h>
#else

// The SDK packs these records to 4 bytes.
#pragma pack(push, 4)

using AsnInteger32 = LONG;
using AsnUnsigned32 = UINT;
using AsnCounter32 = UINT;
using AsnGauge32 = UINT;
using AsnTimeticks = UINT;
using AsnInteger = AsnInteger32;
using AsnCounter = AsnCounter32;
using AsnGauge = AsnGauge32;

struct AsnCounter64 {
  DWORD LowPart;
  DWORD HighPart;
};

struct AsnOctetString {
  BYTE* stream;
  UINT length;
  BOOL dynamic;  // the stream was allocated and is freed with the value
};
using AsnBits = AsnOctetString;
using AsnSequence = AsnOctetString;
using AsnIPAddress = AsnOctetString;
using AsnNetworkAddress = AsnOctetString;
using AsnDisplayString = AsnOctetString;
using AsnOpaque = AsnOctetString;

struct AsnObjectIdentifier {
  UINT idLength;
  UINT* ids;
};
using AsnObjectName = AsnObjectIdentifier;

struct AsnAny {
  BYTE asnType;
  union {
    AsnInteger32 number;
    AsnUnsigned32 unsigned32;
    AsnCounter64 counter64;
    AsnOctetString string;
    AsnBits bits;
    AsnObjectIdentifier object;
    AsnSequence sequence;
    AsnIPAddress address;
    AsnCounter32 counter;
    AsnGauge32 gauge;
    AsnTimeticks ticks;
    AsnOpaque arbitrary;
  } asnValue;
};
using AsnObjectSyntax = AsnAny;

struct SnmpVarBind {
  AsnObjectName name;
  AsnObjectSyntax value;
};

struct SnmpVarBindList {
  SnmpVarBind* list;
  UINT len;
};

#pragma pack(pop)

static_assert(sizeof(AsnObjectIdentifier) == 12 && sizeof(AsnOctetString) == 16);
static_assert(sizeof(AsnAny) == 20 && sizeof(SnmpVarBind) == 32 && sizeof(SnmpVarBindList) == 12);

inline constexpr BYTE ASN_INTEGER = 0x02;
inline constexpr BYTE ASN_INTEGER32 = ASN_INTEGER;
inline constexpr BYTE ASN_BITS = 0x03;
inline constexpr BYTE ASN_OCTETSTRING = 0x04;
inline constexpr BYTE ASN_NULL = 0x05;
inline constexpr BYTE ASN_OBJECTIDENTIFIER = 0x06;
inline constexpr BYTE ASN_SEQUENCE = 0x30;
inline constexpr BYTE ASN_IPADDRESS = 0x40;
inline constexpr BYTE ASN_COUNTER32 = 0x41;
inline constexpr BYTE ASN_GAUGE32 = 0x42;
inline constexpr BYTE ASN_TIMETICKS = 0x43;
inline constexpr BYTE ASN_OPAQUE = 0x44;
inline constexpr BYTE ASN_COUNTER64 = 0x46;
inline constexpr BYTE ASN_UNSIGNED32 = 0x47;

inline constexpr BYTE SNMP_PDU_GET = 0xA0;
inline constexpr BYTE SNMP_PDU_GETNEXT = 0xA1;
inline constexpr BYTE SNMP_PDU_RESPONSE = 0xA2;
inline constexpr BYTE SNMP_PDU_SET = 0xA3;

inline constexpr AsnInteger32 SNMP_ERRORSTATUS_NOERROR = 0;
inline constexpr AsnInteger32 SNMP_ERRORSTATUS_TOOBIG = 1;
inline constexpr AsnInteger32 SNMP_ERRORSTATUS_NOSUCHNAME = 2;
inline constexpr AsnInteger32 SNMP_ERRORSTATUS_BADVALUE = 3;
inline constexpr AsnInteger32 SNMP_ERRORSTATUS_READONLY = 4;
inline constexpr AsnInteger32 SNMP_ERRORSTATUS_GENERR = 5;

// Entry points of an extension agent, looked up with GetProcAddress.
// The agent frees the names and values it replaces and allocates the new ones with GlobalAlloc,
// so the caller's names and values must come from GlobalAlloc too and go back with GlobalFree.
using PFNSNMPEXTENSIONINIT = BOOL (*)(DWORD uptime_reference, HANDLE* trap_event,
                                      AsnObjectIdentifier* first_supported_region);
using PFNSNMPEXTENSIONINITEX = BOOL (*)(AsnObjectIdentifier* next_supported_region);
using PFNSNMPEXTENSIONQUERY = BOOL (*)(BYTE pdu_type, SnmpVarBindList* var_binds,
                                       AsnInteger32* error_status, AsnInteger32* error_index);
using PFNSNMPEXTENSIONTRAP = BOOL (*)(AsnObjectIdentifier* enterprise, AsnInteger32* generic_trap,
                                      AsnInteger32* specific_trap, AsnTimeticks* time_stamp,
                                      SnmpVarBindList* var_binds);

#endif  // _WIN32
