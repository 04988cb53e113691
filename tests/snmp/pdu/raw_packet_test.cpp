// Raw packets: who owns the buffer, where the message starts.
#include "snmp/ber/codec_support.h"

#include "support/failing_heap.h"

namespace {

TEST(RawPacket, BufferOwnershipAndStart) {
  RawPtr raw(qas_create_raw_packet(nullptr));
  EXPECT_EQ(raw->get_data(), nullptr);
  EXPECT_EQ(raw->get_length(), 0u);
  ASSERT_TRUE(raw->allocate(100));
  EXPECT_EQ(raw->get_buffer(), raw->get_data());
  raw->set_start(10);
  EXPECT_EQ(raw->get_length(), 90u);
  raw->set_start(1000);  // held at the end of the buffer
  EXPECT_EQ(raw->get_length(), 0u);
  // A malloc'd buffer is freed with free() (AddressSanitizer checks the pairing and the leak).
  raw->attach(std::malloc(8), 8, kOwnedByMalloc);
  EXPECT_EQ(raw->get_start(), raw->get_data());
  size_t size = 0;
  void* out = raw->detach(&size);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(raw->get_data(), nullptr);
  raw->attach(out, 8, kOwnedByMalloc);
  raw->attach(raw->get_data(), 8, kOwnedByMalloc);  // the same buffer again is kept, not freed
  static unsigned char fixed[4];
  raw->attach(fixed, sizeof fixed, kNotOwned);
  raw->free();
  EXPECT_EQ(raw->get_size(), 0u);
}

TEST(RawPacket, AllocationFailures) {
  RawPtr raw(qas_create_raw_packet(nullptr));
  qar_memory_fail_after(0);
  EXPECT_FALSE(raw->allocate(10));
  qar_memory_reset();
  EXPECT_EQ(raw->get_data(), nullptr);
}

}  // namespace
