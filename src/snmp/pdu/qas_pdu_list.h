// The owning lists of PDUs (the exported one) and packets. Each releases every element it drops.
#pragma once

#include "corvane/qas_pdu_list.h"
#include "snmp/pdu/iqas_pdu.h"
#include "snmp/pdu/iqas_snmp_packet.h"

using IQasSnmpPacketList = IQarPtrList<IQasSnmpPacket>;

IQasSnmpPacketList* qas_create_snmp_packet_list(int* err);
