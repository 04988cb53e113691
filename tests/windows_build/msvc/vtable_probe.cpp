// A call through every public interface, so that clang lays out (and dumps) each one's vtable;
// vtable_slots.sh compares the layouts of the two ABIs.
#include "corvane/corvane.h"

void probe(IQarGetData* data, IQarPtrList<IQasPdu>* list, IQarByteString* text, IQasOid* oid,
           IQasPdu* pdu, IQasValue* value, IQasVarBind* binding, IQasVarBindList* bindings,
           IQarElementPolicy<IQasPdu>* policy) {
  data->release();
  list->release();
  text->release();
  oid->release();
  pdu->release();
  value->release();
  binding->release();
  bindings->release();
  policy->duplicate(nullptr);
}
