// The community of an SNMPv1/v2c target.
#pragma once

class IQasCommunityTarget {
 public:
  // Keeps a heap copy (null: none); -3 when it cannot be made, and then none is held.
  virtual int set_community(const char* text) = 0;
  virtual const char* get_community() = 0;
  virtual void release() = 0;

 protected:
  ~IQasCommunityTarget() = default;
};

IQasCommunityTarget* qas_create_community_target(int* err);
