// Pairs a Winsock start-up with exactly one clean-up at scope end; a failed start-up gets none.
#pragma once

class WinsockScope11 {
 public:
  // `status` receives NQarSocketAPI::startup_v11().
  explicit WinsockScope11(int& status);
  ~WinsockScope11();
  WinsockScope11(const WinsockScope11&) = delete;
  WinsockScope11& operator=(const WinsockScope11&) = delete;

 private:
  bool started_;
};

class WinsockScope22 {
 public:
  // `status` receives NQarSocketAPI::startup_v22().
  explicit WinsockScope22(int& status);
  ~WinsockScope22();
  WinsockScope22(const WinsockScope22&) = delete;
  WinsockScope22& operator=(const WinsockScope22&) = delete;

 private:
  bool started_;
};
