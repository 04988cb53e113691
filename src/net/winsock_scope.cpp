/*
 * Each scope records whether its start-up returned 0, and its destructor calls cleanup only in
 * that case.
 */
#include "net/winsock_scope.h"

#include "net/nqar_socket_api.h"

WinsockScope11::WinsockScope11(int& status) : started_(false) {
  status = NQarSocketAPI::startup_v11();
  started_ = status == 0;
}

WinsockScope11::~WinsockScope11() {
  if (started_) NQarSocketAPI::cleanup();
}

WinsockScope22::WinsockScope22(int& status) : started_(false) {
  status = NQarSocketAPI::startup_v22();
  started_ = status == 0;
}

WinsockScope22::~WinsockScope22() {
  if (started_) NQarSocketAPI::cleanup();
}
