// The factories of variable-binding lists.
#pragma once

#include "corvane/iqas_pdu.h"
#include "corvane/iqas_var_bind_list.h"

IQasVarBindList* qas_create_var_bind_list(int* err);
int qas_create_var_bind_list(IQasVarBindList** out);
// The PDU's list; a PDU without one first gets a new, empty one. Null, with `*err` set, when it
// cannot be made; `*err` is left alone otherwise. Inline: the codec asks for every message.
inline IQasVarBindList* qas_var_bind_list_of(IQasPdu* pdu, int* err) {
  IQasVarBindList* list = pdu->get_var_bind_list();
  if (list != nullptr) return list;
  list = qas_create_var_bind_list(err);
  if (list != nullptr) pdu->set_var_bind_list(list);
  return list;
}
