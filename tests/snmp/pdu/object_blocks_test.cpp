// The codec's objects live in the runtime's per-thread object blocks: a released object's block
// serves the next object of its size on that thread, and the allocation failure switch fails
// them as it fails any other allocation.
#include "corvane/qar_status.h"
#include "snmp/ber/iqas_trans_stream.h"
#include "snmp/ber/trans_stream.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/value/qas_value_factory.h"
#include "support/failing_heap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace {

struct ObjectCase {
  const char* what;
  void* (*make)(int* err);
  void (*release)(void* object);
};

void PrintTo(const ObjectCase& c, std::ostream* out) { *out << c.what; }

template <typename T>
void release_as(void* object) {
  static_cast<T*>(object)->release();
}

TransStream& factory() {
  static TransStream instance;
  return instance;
}

const ObjectCase kObjectCases[] = {
    {"binding", [](int* err) -> void* { return qas_create_var_bind(err); },
     release_as<IQasVarBind>},
    {"binding_list", [](int* err) -> void* { return qas_create_var_bind_list(err); },
     release_as<IQasVarBindList>},
    {"pdu", [](int* err) -> void* { return qas_create_pdu(err); }, release_as<IQasPdu>},
    {"raw_packet", [](int* err) -> void* { return qas_create_raw_packet(err); },
     release_as<IQasRawPacket>},
    {"encode_stream", [](int* err) -> void* { return factory().create_encode_stream(err); },
     release_as<IQasTransStream>},
    {"decode_stream", [](int* err) -> void* { return factory().create_decode_stream(err); },
     release_as<IQasTransStream>},
    {"oid", [](int* err) -> void* { return qas_create_value(kObjectId, err); },
     release_as<IQasValue>},
    {"counter", [](int* err) -> void* { return qas_create_value(kCounter32, err); },
     release_as<IQasValue>},
};

class CodecObjectBlocks : public testing::TestWithParam<ObjectCase> {};

TEST_P(CodecObjectBlocks, AReleasedObjectsBlockServesTheNextOne) {
  const ObjectCase& c = GetParam();
  // A thread of its own starts with an empty cache.
  std::thread([&] {
    int err = kErrFailed;
    void* first = c.make(&err);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(err, kOk);
    c.release(first);
    void* second = c.make(&err);
    EXPECT_EQ(second, first);
    c.release(second);
  }).join();
}

TEST_P(CodecObjectBlocks, FailureSwitchFailsTheObjectEvenWithABlockKept) {
  const ObjectCase& c = GetParam();
  c.release(c.make(nullptr));
  qar_memory_fail_after(0);
  int err = kOk;
  void* object = c.make(&err);
  qar_memory_reset();
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(err, kErrNoMemory);
}

INSTANTIATE_TEST_SUITE_P(Objects, CodecObjectBlocks, testing::ValuesIn(kObjectCases),
                         [](const testing::TestParamInfo<ObjectCase>& info) {
                           return std::string(info.param.what);
                         });

// A session encodes every request into a buffer of the peer's largest message size.
TEST(CodecMessageBuffers, AReleasedPacketsBufferServesTheNextPacketOnItsThread) {
  std::thread([] {
    IQasRawPacket* first = qas_create_raw_packet(nullptr);
    ASSERT_TRUE(first->allocate(1400));
    unsigned char* data = first->get_data();
    first->release();
    IQasRawPacket* second = qas_create_raw_packet(nullptr);
    ASSERT_TRUE(second->allocate(484));
    EXPECT_EQ(second->get_data(), data);
    EXPECT_EQ(second->get_size(), 484u);
    second->release();
  }).join();
}

}  // namespace
