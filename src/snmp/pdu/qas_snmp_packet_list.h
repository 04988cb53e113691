// The owning list of packets, beside the exported list of PDUs. Each releases every element it
// drops.
#pragma once

#include "corvane/iqas_pdu.h"
#include "corvane/qas_pdu_list.h"
#include "snmp/pdu/iqas_snmp_packet.h"

using IQasSnmpPacketList = IQarPtrList<IQasSnmpPacket>;

IQasSnmpPacketList* qas_create_snmp_packet_list(int* err);
