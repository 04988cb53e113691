// Objects of the private agent that the end-to-end suites read and write, as OID texts without
// an instance.
#pragma once

inline constexpr const char* kSystem = "1.3.6.1.2.1.1";
inline constexpr const char* kSysContact = "1.3.6.1.2.1.1.4";
inline constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6";
inline constexpr const char* kIfNumber = "1.3.6.1.2.1.2.1";
inline constexpr const char* kEnableAuthenTraps = "1.3.6.1.2.1.11.30";
