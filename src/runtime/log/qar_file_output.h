// Log output that appends lines to a file and keeps it below a size limit by moving a full file
// to "<path>.bak".
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/windows.h"
#include "runtime/log/iqar_file_output.h"
#include "runtime/text/qar_string.h"

class QarFileOutput final : public IQarFileOutput {
 public:
  static constexpr uint64_t kDefaultMaxSize = 0x400000;

  QarFileOutput();
  QarFileOutput(const QarFileOutput&) = delete;
  QarFileOutput& operator=(const QarFileOutput&) = delete;

  // -2 for null, -3 when the name cannot be stored.
  int set_name(const char* name);

  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override;
  int reserved() override;
  void destroy() override;
  const char* get_type() override { return "file"; }
  const char* get_name() override { return name_.c_str(); }
  // 0; -10 when the file cannot be opened or written; -7 for a line longer than the limit.
  int write(const char* line) override;
  bool set_max_size(uint32_t bytes) override;
  int set_path(const char* path) override;

 private:
  ~QarFileOutput();

  int open_for_append();
  void close();
  bool rotate();

  QarString name_;
  QarString path_;
  FILE* file_ = nullptr;
  uint64_t max_size_ = kDefaultMaxSize;
  uint64_t size_ = 0;
  CRITICAL_SECTION section_;
};
