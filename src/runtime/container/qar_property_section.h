// A named table of keys with lists of text values, read by the "file" output factory.
// No lock: used by one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/container/iqar_property_section.h"
#include "runtime/text/qar_string.h"

class QarPropertySection final : public IQarPropertySection {
 public:
  QarPropertySection() = default;
  QarPropertySection(const QarPropertySection&) = delete;
  QarPropertySection& operator=(const QarPropertySection&) = delete;

  // Appends `value` to the key, adding the key when it is new: 0, -2 for null, -3 out of memory.
  // Moves the key cursor as find_key does.
  int add(const char* key, const char* value);
  // -2 for null, -3 when the name cannot be stored.
  int set_name(const char* name);

  const char* get_name() override { return name_.c_str(); }
  const char* first_key() override;
  const char* next_key() override;
  bool find_key(const char* key) override;
  const char* first_value() override;
  const char* next_value() override;
  void destroy() override;

 private:
  struct Key {
    QarString name;
    std::vector<QarString> values;
    size_t value_cursor = 0;
  };

  ~QarPropertySection() = default;

  Key* current_key();

  QarString name_;
  std::vector<Key> keys_;
  // keys_.size() stands past the last key.
  size_t key_cursor_ = 0;
};
