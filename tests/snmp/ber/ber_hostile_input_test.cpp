// Every prefix and every single-bit flip of the captured replies and traps, each in a buffer of
// exactly its size: the decoder either accepts or refuses with kErrDecode, never reads outside
// the buffer (AddressSanitizer), and a refused datagram leaves the caller's objects alone.
#include "codec_support.h"
#include "corpus_support.h"

#include "corvane/qar_status.h"

namespace {

// Decodes into a PDU and target that already hold a request; checks the outcome's invariants.
// Returns the status, or kErrFailed when an invariant broke.
int check_datagram(const Bytes& bytes, const std::string& what, bool must_fail) {
  PduPtr pdu = new_pdu(kGetNext);
  pdu->set_request_id(-77);
  add_var(pdu.get(), "1.3.6.1.9.9", int_value(5));
  TargetPtr target = community_target("before", kVersion2c);
  int status = decode(bytes, pdu.get(), target.get());
  if (must_fail && status != kErrDecode) {
    ADD_FAILURE() << what << " decoded";
    return kErrFailed;
  }
  if (status != kOk && status != kErrDecode) {
    ADD_FAILURE() << what << ": status " << status;
    return kErrFailed;
  }
  if (status == kOk) return status;
  bool untouched = pdu->get_type() == kGetNext && pdu->get_request_id() == -77 &&
                   pdu->get_var_bind_list()->get_count() == 1 &&
                   oid_text(pdu->get_var_bind_list()->get_at(0)->get_oid()) == "1.3.6.1.9.9" &&
                   std::string(community_of(target.get())) == "before" &&
                   target->get_version() == kVersion2c;
  if (!untouched) {
    ADD_FAILURE() << what << ": the caller's PDU or target changed";
    return kErrFailed;
  }
  return status;
}

// The captured replies and traps: whole messages whose every part the decoder must check.
std::vector<CorpusFile> captured_messages() {
  std::vector<CorpusFile> messages;
  for (CorpusFile& file : load_corpus())
    if (starts_with(file.name, "reply_") || starts_with(file.name, "trap_"))
      messages.push_back(std::move(file));
  EXPECT_FALSE(messages.empty()) << "the corpus holds no captured reply or trap";
  return messages;
}

TEST(BerHostileInput, EveryPrefixIsRefused) {
  for (const CorpusFile& file : captured_messages()) {
    for (size_t n = 0; n < file.bytes.size(); ++n) {
      if (check_datagram(Bytes(file.bytes.begin(), file.bytes.begin() + static_cast<long>(n)),
                         file.name + " prefix " + std::to_string(n), true) == kErrFailed) {
        return;
      }
    }
  }
}

TEST(BerHostileInput, EverySingleBitFlipIsSafe) {
  size_t accepted = 0;
  size_t refused = 0;
  for (const CorpusFile& file : captured_messages()) {
    for (size_t bit = 0; bit < file.bytes.size() * 8; ++bit) {
      Bytes flipped = file.bytes;
      flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      int status = check_datagram(flipped, file.name + " bit " + std::to_string(bit), false);
      if (status == kErrFailed) return;
      (status == kOk ? accepted : refused)++;
    }
  }
  // Both outcomes occur: flips inside values are accepted, flips in the structure refused.
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
}

TEST(BerHostileInput, EveryCorpusFileDecodesOrIsRefusedCleanly) {
  for (const CorpusFile& file : load_corpus()) check_datagram(file.bytes, file.name, false);
}

}  // namespace
