// A named maker of encode and decode streams, registered with the codec registry.
#pragma once

class IQasTransStream;

class IQasStreamFactory {
 public:
  virtual const char* get_name() = 0;
  // Null and -3 when the stream cannot be made; err may be null.
  virtual IQasTransStream* create_encode_stream(int* err) = 0;
  virtual IQasTransStream* create_decode_stream(int* err) = 0;

 protected:
  ~IQasStreamFactory() = default;
};
