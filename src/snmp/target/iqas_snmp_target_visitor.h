// How the codecs reach the kind-specific part of a target (IQasSnmpTarget::accept).
#pragma once

class IQasCommunityTarget;
class IQasUsmTarget;

class IQasSnmpTargetVisitor {
 public:
  virtual int visit_community_target(IQasCommunityTarget* target) = 0;
  virtual int visit_usm_target(IQasUsmTarget* target) = 0;

 protected:
  ~IQasSnmpTargetVisitor() = default;
};
