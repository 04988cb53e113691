// The owning lists of PDUs and packets. Each releases every element it drops.
#pragma once

#include "platform/windows.h"
#include "runtime/container/iqar_ptr_list.h"
#include "snmp/pdu/iqas_pdu.h"
#include "snmp/pdu/iqas_snmp_packet.h"

using IQasSnmpPacketList = IQarPtrList<IQasSnmpPacket>;

// Exported: the list a walk fills for the host. err (may be null): 0, or -3 with a null result.
__attribute__((visibility("default"))) IQarPtrList<IQasPdu>* qas_create_pdu_list(LONG* err);

IQasSnmpPacketList* qas_create_snmp_packet_list(int* err);
