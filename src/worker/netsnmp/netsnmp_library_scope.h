// The bracket of one SNMPv3 operation: the library's lock table counted up, the library started for
// this operation alone, and on every way out the library shut down and the lock table counted down.
// Operations of several threads run one after the other inside their scopes.
#pragma once

class NetSnmpLibraryScope {
 public:
  NetSnmpLibraryScope();
  ~NetSnmpLibraryScope();
  NetSnmpLibraryScope(const NetSnmpLibraryScope&) = delete;
  NetSnmpLibraryScope& operator=(const NetSnmpLibraryScope&) = delete;
};
