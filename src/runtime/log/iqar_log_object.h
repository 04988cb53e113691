// The root interface of every logging object.
#pragma once

class IQarLogObject {
 public:
  // Hands out the interface named by `id` (an interface-id text) through `out`:
  // -2 for a null argument, -4 with *out null for an id the object does not answer.
  virtual int query_interface(const char* id, void** out) = 0;
  // Second query slot kept for binary layout; forwards to query_interface.
  virtual int query_interface_again(const char* id, void** out) = 0;
  // Returns -5 in every object.
  virtual int reserved() = 0;
  virtual void destroy() = 0;

 protected:
  ~IQarLogObject() = default;
};
