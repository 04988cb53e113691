// What the engine adds to the value interface: the interface ids its values answer, and the
// index count that reads a whole OID.
#pragma once

#include <cstdint>

#include "corvane/iqas_value.h"

// Interface ids answered by IQasValue::query_interface (no reference count is taken).
inline constexpr unsigned kIidValue = 0xFF00;
inline constexpr unsigned kIidValueBase = 0xF000FF00;
inline constexpr unsigned kIidClassBase = 0xF0000000;  // + tag: the object as that value class
inline constexpr unsigned kIidExceptionClass = 0xF000FF01;
inline constexpr unsigned kIidOid = 6;

// The `count` of an implied index read that takes every sub-identifier the OID holds.
inline constexpr uint32_t kIndexCountAll = 0xFFFFFFFF;
