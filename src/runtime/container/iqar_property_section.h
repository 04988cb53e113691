// A named table of keys, each with a list of text values.
#pragma once

class IQarPropertySection {
 public:
  virtual const char* get_name() = 0;
  // Key cursor: first/next return null when there is no (further) key.
  virtual const char* first_key() = 0;
  virtual const char* next_key() = 0;
  virtual bool find_key(const char* key) = 0;
  // Values of the current key; null when there is none or no current key.
  virtual const char* first_value() = 0;
  virtual const char* next_value() = 0;
  virtual void destroy() = 0;

 protected:
  ~IQarPropertySection() = default;
};
