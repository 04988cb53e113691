// TransStream: the stream factory of the system's own BER codec, registered while the library
// loads so that it is current before any export can be called.
#pragma once

#include "snmp/ber/iqas_stream_factory.h"

class TransStream : public IQasStreamFactory {
 public:
  const char* get_name() override { return "TransStream"; }
  IQasTransStream* create_encode_stream(int* err) override;
  IQasTransStream* create_decode_stream(int* err) override;
};

// Adds the one TransStream object to the registry; its status.
int register_trans_stream();
