/*
 * Releases a request's packet, if any, then deletes the request itself.
 */
#include "snmp/trap/observer_request.h"

#include "snmp/pdu/iqas_snmp_packet.h"

void qas_free_observer_request(ObserverRequest* request) {
  if (request == nullptr) return;
  if (request->payload != nullptr) request->payload->release();
  delete request;
}
