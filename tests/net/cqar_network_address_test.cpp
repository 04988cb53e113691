/*
 * Tests the network address object behind IQarNetworkAddress: how set_text and set store a text,
 * fix or keep the type and port, how equals compares two addresses, and how a sender built from
 * the IPv4 bytes a datagram came from acts like one made from its text. Clone, get, normalize,
 * is_valid and the text-recognising factory are checked as well. Each object sits in a QarHolder
 * that releases it at scope end, and make fails the test when the factory reports anything but
 * kOk.
 */
#include "corvane/qar_status.h"
#include "net/address_text.h"
#include "net/cqar_network_address.h"
#include "net/iqar_network_address.h"
#include "net_test_support.h"
#include "runtime/container/qar_holder.h"

#include <string>

namespace {

using NetworkAddress = NetTest;

// err is seeded with -99, so the check proves the factory wrote kOk; the address may still be
// null, and callers dereference it.
IQarNetworkAddress* make(const char* text, AddressType type, unsigned short port) {
  int err = -99;
  IQarNetworkAddress* address = qar_create_network_address(text, type, port, &err);
  EXPECT_EQ(err, kOk);
  return address;
}

// Port 0 makes the result match any port when passed as the other side of equals.
QarHolder<IQarNetworkAddress> make_held(const char* ipv4) {
  return QarHolder<IQarNetworkAddress>(make(ipv4, kAddressIPv4, 0));
}

// set_text picks the type from the text on a fresh address, leaving port 0; set stores even a host
// name or a non-address with kAddressNone, lowering A to F only, so "HOST.EXAMPLE" becomes
// "HOST.eXaMPLe" and "XYZ-ABC" becomes "XYZ-abc".
TEST_F(NetworkAddress, SetTextLowersOnlyHexLettersAndFixesTheType) {
  struct Case {
    const char* text;
    const char* stored;
    AddressType type;
  };
  const Case cases[] = {{"FE80::1", "fe80::1", kAddressIPv6},
                        {"0000000A:00C0FFEE0001", "0000000a:00c0ffee0001", kAddressIPX},
                        {"10.0.0.1", "10.0.0.1", kAddressIPv4}};
  for (const auto& c : cases) {
    QarHolder<IQarNetworkAddress> address(qar_create_network_address(nullptr));
    ASSERT_EQ(address.get()->set_text(c.text), kOk) << c.text;
    EXPECT_STREQ(address.get()->get_text(), c.stored);
    EXPECT_EQ(address.get()->get_type(), c.type);
    EXPECT_EQ(address.get()->get_port(), 0);
  }
  QarHolder<IQarNetworkAddress> named(qar_create_network_address(nullptr));
  ASSERT_EQ(named.get()->set("HOST.EXAMPLE", kAddressIPv4, 0), kOk);
  EXPECT_STREQ(named.get()->get_text(), "HOST.eXaMPLe") << "only A to F are lowered";
  ASSERT_EQ(named.get()->set("XYZ-ABC", kAddressNone, 0), kOk);
  EXPECT_STREQ(named.get()->get_text(), "XYZ-abc");
}

// Once the type is IPv4, an IPv6 text and a null text give kErrBadArgument and a non-address gives
// kErrFailed; none of these refusals touch the stored text or type.
TEST_F(NetworkAddress, SetTextRefusesAnotherTypeOrNoAddress) {
  QarHolder<IQarNetworkAddress> address(make("10.0.0.1", kAddressIPv4, 161));
  EXPECT_EQ(address.get()->set_text("fe80::1"), kErrBadArgument);
  EXPECT_EQ(address.get()->set_text("no address"), kErrFailed);
  EXPECT_EQ(address.get()->set_text(nullptr), kErrBadArgument);
  EXPECT_STREQ(address.get()->get_text(), "10.0.0.1");
  EXPECT_EQ(address.get()->get_type(), kAddressIPv4);
  EXPECT_EQ(address.get()->set_text("10.0.0.2"), kOk);
  EXPECT_EQ(address.get()->get_port(), 161) << "set_text keeps the port";
}

// kAddressNone and port 0 mean keep: the address stays IPv6 with port 161 even though its new text
// is a dotted quad.
TEST_F(NetworkAddress, SetWithZeroKeepsTypeAndPort) {
  QarHolder<IQarNetworkAddress> address(make("fe80::1", kAddressIPv6, 161));
  ASSERT_EQ(address.get()->set("10.0.0.1", kAddressNone, 0), kOk);
  EXPECT_STREQ(address.get()->get_text(), "10.0.0.1");
  EXPECT_EQ(address.get()->get_type(), kAddressIPv6);
  EXPECT_EQ(address.get()->get_port(), 161);
  EXPECT_EQ(address.get()->set(nullptr, kAddressIPv4, 1), kErrBadArgument);
}

// Port 0 is a wildcard only on the argument's side: agent (161) equals any_port (0), but any_port
// does not equal agent. The texts compare as addresses, so leading zeros and IPX hex case do not
// matter, while a different type, null or an empty address never compare equal.
TEST_F(NetworkAddress, EqualsIgnoresThePortOnlyOfTheOtherSide) {
  QarHolder<IQarNetworkAddress> any_port(make("10.0.0.1", kAddressIPv4, 0));
  QarHolder<IQarNetworkAddress> agent(make("010.000.000.001", kAddressIPv4, 161));
  QarHolder<IQarNetworkAddress> other_type(make("10.0.0.1", kAddressIPX, 161));
  EXPECT_TRUE(agent.get()->equals(any_port.get()));
  EXPECT_FALSE(any_port.get()->equals(agent.get()));
  EXPECT_FALSE(agent.get()->equals(other_type.get()));
  EXPECT_FALSE(agent.get()->equals(nullptr));
  QarHolder<IQarNetworkAddress> empty(qar_create_network_address(nullptr));
  EXPECT_FALSE(agent.get()->equals(empty.get()));
  EXPECT_FALSE(empty.get()->equals(agent.get()));

  QarHolder<IQarNetworkAddress> ipx_lower(make("0000000a:00c0ffee0001", kAddressIPX, 0));
  QarHolder<IQarNetworkAddress> ipx_upper(make("0000000A:00C0FFEE0001", kAddressIPX, 0));
  EXPECT_TRUE(ipx_lower.get()->equals(ipx_upper.get()));
}

// A datagram's sender is kept as the bytes it arrived from; it must compare, read and copy as the
// same sender made from its text always did, whether the other side was sent to (its bytes known)
// or not.
TEST_F(NetworkAddress, ASenderAsItArrivedActsAsItsText) {
  // The sender's bytes and port, the other address's text, type and port, and whether the two must
  // compare equal.
  struct Case {
    uint8_t bytes[4];
    unsigned short port;
    const char* other;
    AddressType other_type;
    unsigned short other_port;
    bool same;
  };
  const Case cases[] = {
      {{127, 0, 0, 1}, 161, "127.0.0.1", kAddressIPv4, 161, true},
      {{127, 0, 0, 1}, 161, "127.0.0.1", kAddressIPv4, 0, true},
      {{127, 0, 0, 1}, 161, "127.0.0.1", kAddressIPv4, 162, false},
      {{127, 0, 0, 2}, 161, "127.0.0.1", kAddressIPv4, 161, false},
      {{10, 1, 2, 3}, 161, "010.001.002.003", kAddressIPv4, 161, true},
      {{10, 0, 0, 1}, 161, "10.0.0.1", kAddressIPX, 161, false},
      {{255, 255, 255, 255}, 9, "255.255.255.255", kAddressIPv4, 9, true},
  };
  for (const Case& c : cases) {
    // Each case runs with the other side's bytes remembered and without, and the sender's clone
    // must give the same answer as the sender.
    for (bool sent_to : {false, true}) {
      SCOPED_TRACE(std::string(c.other) + (sent_to ? ", sent to" : ", not sent to"));
      QarHolder<IQarNetworkAddress> sender(qar_create_network_address(nullptr));
      CQarNetworkAddress::from(sender.get())->set_arrived_ipv4(c.bytes, c.port);
      QarHolder<IQarNetworkAddress> other(make(c.other, c.other_type, c.other_port));
      uint8_t read_as[4];
      ASSERT_TRUE(qar_read_dotted_quad(c.other, read_as));
      if (sent_to) CQarNetworkAddress::from(other.get())->remember_ipv4(read_as);
      EXPECT_EQ(sender.get()->equals(other.get()), c.same);
      QarHolder<IQarNetworkAddress> copy;
      ASSERT_EQ(sender.get()->clone(copy.out()), kOk);
      EXPECT_EQ(copy.get()->equals(other.get()), c.same);
    }
  }

  // Only bytes and a port are given; type IPv4, validity and the dotted-quad text all follow from
  // them.
  QarHolder<IQarNetworkAddress> sender(qar_create_network_address(nullptr));
  CQarNetworkAddress::from(sender.get())->set_arrived_ipv4({192, 168, 10, 200}, 162);
  EXPECT_EQ(sender.get()->get_type(), kAddressIPv4);
  EXPECT_EQ(sender.get()->get_port(), 162);
  EXPECT_TRUE(sender.get()->is_valid());
  EXPECT_STREQ(sender.get()->get_text_object()->get_data(), "192.168.10.200");
  EXPECT_STREQ(sender.get()->get_text(), "192.168.10.200");
  // A new text replaces the bytes: the address is that text from then on.
  ASSERT_EQ(sender.get()->set_text("10.9.8.7"), kOk);
  // old keeps the sender's former bytes remembered, so the test shows those bytes no longer count
  // for the sender.
  QarHolder<IQarNetworkAddress> old(make("192.168.10.200", kAddressIPv4, 162));
  CQarNetworkAddress::from(old.get())->remember_ipv4({192, 168, 10, 200});
  EXPECT_FALSE(sender.get()->equals(old.get()));
  EXPECT_TRUE(sender.get()->equals(make_held("10.9.8.7").get()));
}

// A clone copies the text as written plus type and port; normalize then rewrites the original
// alone, and get hands out a byte string separate from the one get_text_object returns.
TEST_F(NetworkAddress, CloneGetAndNormalize) {
  QarHolder<IQarNetworkAddress> address(make("010.001.002.003", kAddressIPv4, 162));
  QarHolder<IQarNetworkAddress> copy;
  ASSERT_EQ(address.get()->clone(copy.out()), kOk);
  EXPECT_STREQ(copy.get()->get_text(), "010.001.002.003");
  EXPECT_EQ(copy.get()->get_type(), kAddressIPv4);
  EXPECT_EQ(copy.get()->get_port(), 162);
  EXPECT_EQ(address.get()->clone(nullptr), kErrBadArgument);

  ASSERT_EQ(address.get()->normalize(), kOk);
  EXPECT_STREQ(address.get()->get_text(), "10.1.2.3");
  EXPECT_STREQ(copy.get()->get_text(), "010.001.002.003") << "a clone owns its text";

  QarHolder<IQarByteString> text;
  int type = 0;
  unsigned short port = 0;
  ASSERT_EQ(address.get()->get(text.out(), &type, &port), kOk);
  EXPECT_STREQ(text.get()->get_data(), "10.1.2.3");
  EXPECT_NE(text.get(), address.get()->get_text_object());
  EXPECT_EQ(type, kAddressIPv4);
  EXPECT_EQ(port, 162);
  EXPECT_EQ(address.get()->get(nullptr, &type, &port), kErrBadArgument);

  // An empty address has no text, is not valid, and refuses normalize and get with
  // kErrBadArgument.
  QarHolder<IQarNetworkAddress> empty(qar_create_network_address(nullptr));
  EXPECT_EQ(empty.get()->get_text(), nullptr);
  EXPECT_FALSE(empty.get()->is_valid());
  EXPECT_EQ(empty.get()->normalize(), kErrBadArgument);
  EXPECT_EQ(empty.get()->get(text.out(), nullptr, nullptr), kErrBadArgument);
}

TEST_F(NetworkAddress, ValidityAndTheTextFactory) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"192.168.1.20", true}, {"::1", true}, {"0000000a:00000c123456", true}, {"1.2.3.256", false}};
  for (const auto& c : cases) {
    QarHolder<IQarNetworkAddress> address(make(c.text, kAddressIPv4, 0));
    EXPECT_EQ(address.get()->is_valid(), c.valid) << c.text;
  }

  int err = -99;
  // The factory without a type recognises it from the text and lowers the hex letters; it returns
  // null with kErrFailed for a non-address and kErrBadArgument for null.
  QarHolder<IQarNetworkAddress> recognised(qar_create_network_address("FE80::2", 1161, &err));
  ASSERT_NE(recognised.get(), nullptr);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(recognised.get()->get_type(), kAddressIPv6);
  EXPECT_EQ(recognised.get()->get_port(), 1161);
  EXPECT_STREQ(recognised.get()->get_text(), "fe80::2");
  EXPECT_EQ(qar_create_network_address("not an address", 1, &err), nullptr);
  EXPECT_EQ(err, kErrFailed);
  EXPECT_EQ(qar_create_network_address(nullptr, 1, &err), nullptr);
  EXPECT_EQ(err, kErrBadArgument);
}

}  // namespace
