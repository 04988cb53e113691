/*
 * Builds a log line in a caller's buffer of kQarLogLineMax + 1 characters through a small appender
 * that clamps every write to the room left, so header parts and message are cut rather than
 * overflow. Parts switched off by the header flags are padded with blanks of the same width so
 * columns stay aligned.
 */
#include "runtime/log/qar_log_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/windows.h"
#include "runtime/log/log_level.h"

namespace {

// Only single-level values have a label; a combined level such as 3 gets none.
const char* level_label(int level) {
  switch (level) {
    case kLogError: return "Error, ";
    case kLogWarn: return "Warn , ";
    case kLogInfo: return "Info , ";
    case kLogDebug: return "Debug, ";
    case kLogTrace: return "Trace, ";
    case kLogAll: return "All  , ";
    default: return "";
  }
}

class LineBuilder {
 public:
  explicit LineBuilder(char* buffer) : buffer_(buffer) { buffer_[0] = '\0'; }

  size_t length() const { return length_; }
  // Room excludes the terminator slot, which the extra buffer character always provides.
  size_t room() const { return kQarLogLineMax - length_; }

  void append(const char* text, size_t count) {
    count = std::min(count, room());
    std::memcpy(buffer_ + length_, text, count);
    length_ += count;
    buffer_[length_] = '\0';
  }
  void append(const char* text) { append(text, std::strlen(text)); }

  void append_blanks(size_t count) {
    count = std::min(count, room());
    std::memset(buffer_ + length_, ' ', count);
    length_ += count;
    buffer_[length_] = '\0';
  }

  void append_id(DWORD id, int radix) {
    char text[16];
    if (radix == 16) {
      std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
    } else {
      std::snprintf(text, sizeof text, "%8d", static_cast<int>(id));
    }
    append(text);
  }

  void append_message(const char* format, va_list args) __attribute__((format(printf, 2, 0))) {
    if (room() == 0) return;
    // Size room()+1 lets vsnprintf fill the room and add the NUL; it returns the full length, so
    // with 10 left and a 25-character message only 10 are kept.
    int written = std::vsnprintf(buffer_ + length_, room() + 1, format, args);
    // On an encoding error the line keeps what was built before the message.
    if (written < 0) {
      buffer_[length_] = '\0';
      return;
    }
    length_ += std::min(static_cast<size_t>(written), room());
  }

 private:
  char* buffer_;
  size_t length_ = 0;
};

// Width of the time text yyyy/mm/dd hh:mm:ss:mmm.
constexpr size_t kTimeWidth = 23;
// Width of a hexadecimal id, and the minimum width of a decimal one.
constexpr size_t kIdWidth = 8;

}  // namespace

size_t qar_compose_log_line(char* buffer, const QarLogLineHeader& header, const char* format,
                            va_list args) {
  LineBuilder line(buffer);

  if (header.header_flags & kLogHeaderTime) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d:%03d", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    line.append(text);
  } else {
    line.append_blanks(kTimeWidth);
  }
  line.append(", ");

  if (header.header_flags & kLogHeaderProcessId) {
    line.append_id(GetCurrentProcessId(), header.radix);
  } else {
    line.append_blanks(kIdWidth);
  }
  line.append(", ");

  if (header.header_flags & kLogHeaderThreadId) {
    line.append_id(GetCurrentThreadId(), header.radix);
  } else {
    line.append_blanks(kIdWidth);
  }
  line.append(", ");

  char name[24];
  // Padded or cut to exactly 16 characters.
  std::snprintf(name, sizeof name, "%-16.16s", header.name != nullptr ? header.name : "");
  line.append(name);
  line.append(", ");
  line.append(level_label(header.level));
  if (header.indent != nullptr) line.append(header.indent);

  if (format == nullptr) {
    line.append(kQarLogNullMessage);
  } else {
    line.append_message(format, args);
  }
  return line.length();
}
