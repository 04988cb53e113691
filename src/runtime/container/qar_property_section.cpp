#include "runtime/container/qar_property_section.h"

#include <new>

#include "corvane/qar_status.h"

int QarPropertySection::add(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return kErrBadArgument;
  try {
    if (find_key(key)) {
      keys_[key_cursor_].values.emplace_back(value);
    } else {
      Key record;
      record.name = key;
      record.values.emplace_back(value);
      keys_.push_back(std::move(record));
      key_cursor_ = keys_.size();
    }
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  return kOk;
}

int QarPropertySection::set_name(const char* name) {
  if (name == nullptr) return kErrBadArgument;
  name_ = name;
  return name_ == name ? kOk : kErrNoMemory;
}

const char* QarPropertySection::first_key() {
  key_cursor_ = 0;
  Key* key = current_key();
  return key != nullptr ? key->name.c_str() : nullptr;
}

const char* QarPropertySection::next_key() {
  if (key_cursor_ < keys_.size()) ++key_cursor_;
  Key* key = current_key();
  return key != nullptr ? key->name.c_str() : nullptr;
}

bool QarPropertySection::find_key(const char* key) {
  key_cursor_ = keys_.size();
  if (key == nullptr) return false;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].name == key) {
      key_cursor_ = i;
      return true;
    }
  }
  return false;
}

const char* QarPropertySection::first_value() {
  Key* key = current_key();
  if (key == nullptr) return nullptr;
  key->value_cursor = 0;
  return key->values.empty() ? nullptr : key->values[0].c_str();
}

const char* QarPropertySection::next_value() {
  Key* key = current_key();
  if (key == nullptr) return nullptr;
  if (key->value_cursor < key->values.size()) ++key->value_cursor;
  return key->value_cursor < key->values.size() ? key->values[key->value_cursor].c_str() : nullptr;
}

void QarPropertySection::destroy() { delete this; }

QarPropertySection::Key* QarPropertySection::current_key() {
  return key_cursor_ < keys_.size() ? &keys_[key_cursor_] : nullptr;
}
