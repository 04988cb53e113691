// Optional properties: a set flag beside the value.
#pragma once

#include <cstdint>

#include "runtime/text/qar_string.h"

class QarOptionalInt {
 public:
  void reset() { set_ = false; }
  void set(int32_t value) {
    value_ = value;
    set_ = true;
  }
  bool has_value() const { return set_; }
  int32_t value() const { return value_; }

 private:
  bool set_ = false;
  int32_t value_ = 0;
};

class QarOptionalString {
 public:
  void set(const char* text) {
    text_.assign(text);
    set_ = true;
  }
  bool has_value() const { return set_; }
  const QarString& value() const { return text_; }

 private:
  bool set_ = false;
  QarString text_;
};
