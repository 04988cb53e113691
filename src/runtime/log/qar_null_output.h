// The outputs handed out when no real one can be made: they accept every call and do nothing.
// QarNullStdoutOutput stands for a console output, QarNullFileOutput for a file output.
#pragma once

#include "runtime/log/iqar_file_output.h"
#include "runtime/log/iqar_log_output.h"

// What both null outputs do; `Output` is the interface of the output they stand for.
template <typename Output>
class QarNullOutput : public Output {
 public:
  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override {
    return query_interface(id, out);
  }
  int reserved() override;
  void destroy() override {}
  int write(const char*) override { return 0; }

 protected:
  constexpr QarNullOutput() = default;
};

extern template class QarNullOutput<IQarLogOutput>;
extern template class QarNullOutput<IQarFileOutput>;

class QarNullStdoutOutput final : public QarNullOutput<IQarLogOutput> {
 public:
  constexpr QarNullStdoutOutput() = default;

  // The one process-wide instance; it is never destroyed, so it is safe at any time.
  static QarNullStdoutOutput* instance();

  const char* get_type() override { return "null_standard"; }
  const char* get_name() override { return "null_standard"; }
};

class QarNullFileOutput final : public QarNullOutput<IQarFileOutput> {
 public:
  constexpr QarNullFileOutput() = default;

  // The one process-wide instance; it is never destroyed, so it is safe at any time.
  static QarNullFileOutput* instance();

  const char* get_type() override { return "null_file"; }
  const char* get_name() override { return "null_file"; }
  bool set_max_size(uint32_t) override { return true; }
  int set_path(const char*) override { return 0; }
};
