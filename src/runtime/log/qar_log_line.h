// Composes one log line: time, process id, thread id, logger name, level label, indent, message.
#pragma once

#include <cstdarg>
#include <cstddef>

// A line holds at most this many characters; a longer message is cut.
inline constexpr size_t kQarLogLineMax = 1024;

// Written in place of the message when the format is null.
inline constexpr char kQarLogNullMessage[] = "(client was about to output null message...)";

struct QarLogLineHeader {
  const char* name;
  int level;
  int header_flags;  // LogHeaderFlags; a part switched off is written as blanks
  int radix;         // 16 writes the ids in hexadecimal
  const char* indent;
};

// `buffer` holds kQarLogLineMax + 1 characters; the line is NUL-terminated and has no line end.
// Returns the line's length.
size_t qar_compose_log_line(char* buffer, const QarLogLineHeader& header, const char* format,
                            va_list args) __attribute__((format(printf, 3, 0)));
