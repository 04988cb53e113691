#include "worker/transport/qas_source_address.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

constexpr uint32_t kSourceMagic = 0x51534131;  // "QSA1"

// The block's head; the text follows it. Read and written with memcpy: a block that someone else
// put into transport_data need not be aligned.
struct SourceHead {
  uint32_t magic;
  int32_t type;
  uint16_t port;
  uint16_t reserved;
  uint32_t text_length;
};

}  // namespace

void* qas_make_source_address_block(const char* text, AddressType type, uint16_t port,
                                    int* block_length) {
  if (text == nullptr || block_length == nullptr) return nullptr;
  size_t length = std::strlen(text);
  if (length > 1024) return nullptr;  // longer than any address text
  size_t size = sizeof(SourceHead) + length + 1;
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (block == nullptr) return nullptr;
  SourceHead head{kSourceMagic, type, port, 0, static_cast<uint32_t>(length)};
  std::memcpy(block, &head, sizeof head);
  std::memcpy(block + sizeof head, text, length + 1);
  *block_length = static_cast<int>(size);
  return block;
}

bool qas_read_source_address(const void* block, size_t block_length, QasSourceAddress* out) {
  if (out == nullptr) return false;
  *out = QasSourceAddress{};
  if (block == nullptr || block_length < sizeof(SourceHead)) return false;
  SourceHead head;
  std::memcpy(&head, block, sizeof head);
  if (head.magic != kSourceMagic) return false;
  const char* text = static_cast<const char*>(block) + sizeof head;
  if (head.text_length != block_length - sizeof head - 1 || text[head.text_length] != '\0')
    return false;
  out->text = text;
  out->length = head.text_length;
  out->type = static_cast<AddressType>(head.type);
  out->port = head.port;
  return true;
}

bool qas_pdu_source_address(const snmp_pdu* pdu, QasSourceAddress* out) {
  if (pdu == nullptr || pdu->transport_data_length <= 0) {
    if (out != nullptr) *out = QasSourceAddress{};
    return false;
  }
  return qas_read_source_address(pdu->transport_data,
                                 static_cast<size_t>(pdu->transport_data_length), out);
}
