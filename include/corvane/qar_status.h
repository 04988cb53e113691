// Status codes of every fallible operation: 0 is success, failures are negative.
// A value with different meanings per layer has one name per layer.
#pragma once

inline constexpr int kOk = 0;
inline constexpr int kErrFailed = -1;
inline constexpr int kErrBadArgument = -2;
inline constexpr int kErrNoMemory = -3;
inline constexpr int kErrNoInterface = -4;
inline constexpr int kErrNotSupported = -5;
inline constexpr int kErrNotFound = -6;

inline constexpr int kErrBadAddress = -7;  // network layer
inline constexpr int kErrTooLong = -7;     // logging
inline constexpr int kErrOutOfRange = -7;  // values
inline constexpr int kErrNoSuchData = -7;  // data-access objects

inline constexpr int kErrNoTableSource = -8;  // IPv4 tables
inline constexpr int kErrEmpty = -8;          // values
inline constexpr int kErrNoStream = -8;       // codec registry

inline constexpr int kErrLibraryMissing = -10;  // network layer
inline constexpr int kErrFileOpen = -10;        // logging
inline constexpr int kErrUnknownType = -10;     // SNMPv3 reader

inline constexpr int kErrSnmpLibrary = -200;
inline constexpr int kErrSocketCreate = -201;
inline constexpr int kErrSocketBind = -202;
inline constexpr int kErrTimeout = -203;
inline constexpr int kErrReceive = -204;     // socket layer
inline constexpr int kErrNoResponse = -204;  // SNMPv3 session
inline constexpr int kErrSend = -205;
inline constexpr int kErrResponseTooBig = -210;
inline constexpr int kErrRequestTooBig = -211;
inline constexpr int kErrCannotFragment = -212;
inline constexpr int kErrWalkNotIncreasing = -213;  // a walk's agent repeated an OID or went back
inline constexpr int kErrSecurity = -214;           // SNMPv3: wrong pass phrase, unknown user
inline constexpr int kErrWalkTooLong = -215;        // a walk's list reached kQarMaxWalkAnswers
inline constexpr int kErrValueTooLarge = -216;      // a number that a 32-bit int cannot hold
inline constexpr int kErrBusy = -217;               // another call of the same object is running
inline constexpr int kErrDecode = -250;
inline constexpr int kErrRequestIdMismatch = -251;
inline constexpr int kErrBadErrorStatus = -299;  // reserved: no operation returns it
inline constexpr int kErrBadIndex = -401;
