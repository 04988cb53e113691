// QasValueClass: the members that every value class with a fixed tag writes the same way: its
// tag, the visitor operation of its class, a clone of its own class and the answer to its own
// class id. `Self` is the value class, `Base` the class it extends; queries it does not answer
// go on to `Answers` (a class may pass over an id its base answers).
#pragma once

#include "snmp/value/iqas_value_visitor.h"
#include "snmp/value/qas_value_base.h"

template <typename Self, typename Base, int Tag, int (IQasValueVisitor::*Visit)(IQasValue*),
          typename Answers = Base>
class QasValueClass : public Base {
 public:
  int accept(IQasValueVisitor* visitor) override {
    if (visitor == nullptr) return kErrBadArgument;
    return (visitor->*Visit)(this);
  }

  IQasValue* clone(int* err) const override {
    return qas_clone_value(*static_cast<const Self*>(this), err);
  }

  int get_type() const override { return Tag; }

  void query_interface(unsigned id, void** out) override {
    if (out != nullptr && id == kIidClassBase + Tag) {
      *out = static_cast<Self*>(this);
      return;
    }
    Answers::query_interface(id, out);
  }

 protected:
  using Base::Base;
  ~QasValueClass() override = default;
};
