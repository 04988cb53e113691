#include "runtime/log/qar_file_output.h"

#include <cstring>

#include "corvane/qar_status.h"
#include "platform/crt.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/sync/qar_scoped_lock.h"

namespace {
// Lines end in CR LF as the log files are read on Windows; binary mode keeps the byte count exact.
constexpr char kLineEnd[] = "\r\n";
constexpr uint64_t kLineEndLength = 2;
constexpr int kExists = 0;  // _access mode
}  // namespace

QarFileOutput::QarFileOutput() { InitializeCriticalSection(&section_); }

QarFileOutput::~QarFileOutput() {
  close();
  DeleteCriticalSection(&section_);
}

int QarFileOutput::set_name(const char* name) {
  if (name == nullptr) return kErrBadArgument;
  QarScopedLock lock(&section_);
  name_ = name;
  return name_ == name ? kOk : kErrNoMemory;
}

int QarFileOutput::query_interface(const char* id, void** out) {
  return qar_log_query(id, out,
                       {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                        {kIidQarFileOutput, static_cast<IQarFileOutput*>(this)},
                        {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
}

int QarFileOutput::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarFileOutput::reserved() { return kErrNotSupported; }

void QarFileOutput::destroy() { delete this; }

bool QarFileOutput::set_max_size(uint32_t bytes) {
  QarScopedLock lock(&section_);
  max_size_ = bytes;
  return true;
}

int QarFileOutput::set_path(const char* path) {
  if (path == nullptr) return kErrBadArgument;
  QarScopedLock lock(&section_);
  path_ = path;
  return path_ == path ? kOk : kErrNoMemory;
}

int QarFileOutput::write(const char* line) {
  if (line == nullptr) return kErrBadArgument;
  QarScopedLock lock(&section_);
  if (file_ == nullptr && open_for_append() != kOk) return kErrFileOpen;

  const uint64_t length = std::strlen(line);
  const uint64_t needed = length + kLineEndLength;
  if (needed > max_size_) return kErrTooLong;

  if (size_ + needed > max_size_) {
    close();
    if (rotate()) {
      file_ = std::fopen(path_.c_str(), "wb");
      if (file_ == nullptr) return kErrFileOpen;
      size_ = 0;
    } else if (open_for_append() != kOk) {
      return kErrFileOpen;
    }
    // When the full file could not be moved aside it is kept and appended to rather than
    // truncated; the next write tries the rotation again.
  }

  if (std::fwrite(line, 1, length, file_) != length ||
      std::fwrite(kLineEnd, 1, kLineEndLength, file_) != kLineEndLength ||
      std::fflush(file_) != 0) {
    // Part of the line may be on disk: reopen next time and take the size from the file again.
    close();
    return kErrFileOpen;
  }
  size_ += needed;
  return kOk;
}

int QarFileOutput::open_for_append() {
  if (path_.empty()) return kErrFileOpen;
  FILE* file = std::fopen(path_.c_str(), "ab");
  if (file == nullptr) return kErrFileOpen;
  int64_t end = -1;
  if (_fseeki64(file, 0, SEEK_END) == 0) end = _ftelli64(file);
  if (end < 0) {
    std::fclose(file);
    return kErrFileOpen;
  }
  file_ = file;
  size_ = static_cast<uint64_t>(end);
  return kOk;
}

void QarFileOutput::close() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
}

// False only when a file exists at the path and could not be moved aside.
bool QarFileOutput::rotate() {
  if (_access(path_.c_str(), kExists) != 0) return true;
  QarString backup = path_;
  backup += ".bak";
  if (_access(backup.c_str(), kExists) == 0) std::remove(backup.c_str());
  return std::rename(path_.c_str(), backup.c_str()) == 0;
}
