// Holders of the objects a host gets from the library's exports, released at the end of a scope.
// Public headers only, so that host programs can include it.
#pragma once

#include "corvane/corvane.h"

// A data-access object released at the end of its scope.
struct Device {
  IQarGetData* data = qar_create_get_data(nullptr);
  ~Device() {
    if (data != nullptr) data->release();
  }
  IQarGetData* operator->() { return data; }
};

// A walk's PDU list released at the end of its scope.
struct PduList {
  IQarPtrList<IQasPdu>* list = qas_create_pdu_list(nullptr);
  ~PduList() { list->release(); }
};
