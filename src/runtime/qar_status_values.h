// The value of every status code. Hosts compare with the numbers, so a code that moved would
// break them without a word: the table is checked wherever the engine hands a status out, and a
// test checks that every code the public header declares is in it.
#pragma once

#include "corvane/qar_status.h"

struct QarStatusValue {
  const char* name;
  int value;
  int fixed;
};

inline constexpr QarStatusValue kQarStatusValues[] = {
    {"kOk", kOk, 0},
    {"kErrFailed", kErrFailed, -1},
    {"kErrBadArgument", kErrBadArgument, -2},
    {"kErrNoMemory", kErrNoMemory, -3},
    {"kErrNoInterface", kErrNoInterface, -4},
    {"kErrNotSupported", kErrNotSupported, -5},
    {"kErrNotFound", kErrNotFound, -6},
    {"kErrBadAddress", kErrBadAddress, -7},
    {"kErrTooLong", kErrTooLong, -7},
    {"kErrOutOfRange", kErrOutOfRange, -7},
    {"kErrNoSuchData", kErrNoSuchData, -7},
    {"kErrNoTableSource", kErrNoTableSource, -8},
    {"kErrEmpty", kErrEmpty, -8},
    {"kErrNoStream", kErrNoStream, -8},
    {"kErrLibraryMissing", kErrLibraryMissing, -10},
    {"kErrFileOpen", kErrFileOpen, -10},
    {"kErrUnknownType", kErrUnknownType, -10},
    {"kErrSnmpLibrary", kErrSnmpLibrary, -200},
    {"kErrSocketCreate", kErrSocketCreate, -201},
    {"kErrSocketBind", kErrSocketBind, -202},
    {"kErrTimeout", kErrTimeout, -203},
    {"kErrReceive", kErrReceive, -204},
    {"kErrNoResponse", kErrNoResponse, -204},
    {"kErrSend", kErrSend, -205},
    {"kErrResponseTooBig", kErrResponseTooBig, -210},
    {"kErrRequestTooBig", kErrRequestTooBig, -211},
    {"kErrCannotFragment", kErrCannotFragment, -212},
    {"kErrWalkNotIncreasing", kErrWalkNotIncreasing, -213},
    {"kErrSecurity", kErrSecurity, -214},
    {"kErrWalkTooLong", kErrWalkTooLong, -215},
    {"kErrValueTooLarge", kErrValueTooLarge, -216},
    {"kErrBusy", kErrBusy, -217},
    {"kErrDecode", kErrDecode, -250},
    {"kErrRequestIdMismatch", kErrRequestIdMismatch, -251},
    {"kErrBadErrorStatus", kErrBadErrorStatus, -299},
    {"kErrBadIndex", kErrBadIndex, -401},
};

consteval bool qar_status_values_hold() {
  for (const QarStatusValue& code : kQarStatusValues)
    if (code.value != code.fixed) return false;
  return true;
}
static_assert(qar_status_values_hold(), "a status code changed its value");
