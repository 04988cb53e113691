/*
 * These tests cover peer-text parsing. qas_parse_peer_name splits an optional transport domain, a
 * host and an optional port. A missing port defaults to 161, or 36879 for IPX. It fills both the
 * host text and the address bytes, and a refused text leaves the result untouched.
 * qar_read_ipv6_text turns IPv6 text into 16 bytes and reports whether the text was valid.
 */
#include "worker/transport/qas_peer_name.h"

#include "corvane/qar_status.h"
#include "net/address_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table row per peer text. Refused rows leave type, host and port at their defaults, since
// only the status is checked for them.
struct PeerNameCase {
  const char* peer;
  int status;
  AddressType type = kAddressNone;
  const char* host = "";
  uint16_t port = 0;
};

TEST(PeerName, DomainsHostsAndPorts) {
  // Some rows show less obvious readings. A bare number such as "1162" is a port on the any
  // address. A scope such as "%eth0" is dropped from the host. Without brackets,
  // "1:2:3:4:5:6:7:8:9" takes its ninth group as the port. IPX hosts are lowercased and
  // zero-padded, so "a" becomes "0000000a".
  const std::vector<PeerNameCase> cases = {
      {"192.168.0.5:161", kOk, kAddressIPv4, "192.168.0.5", 161},
      {"192.168.0.5", kOk, kAddressIPv4, "192.168.0.5", 161},
      {"udp:192.168.0.5:1161", kOk, kAddressIPv4, "192.168.0.5", 1161},
      {"UDP:10.0.0.1:", kOk, kAddressIPv4, "10.0.0.1", 161},
      {"1162", kOk, kAddressIPv4, "0.0.0.0", 1162},
      {"255.255.255.255:161", kOk, kAddressIPv4, "255.255.255.255", 161},
      // Names go to the name service; this one is answered from the hosts file.
      {"udp:localhost:1161", kOk, kAddressIPv4, "127.0.0.1", 1161},
      {"udp6:[fe80:0000:0000:0000:0000:0000:0000:0001]:1161", kOk, kAddressIPv6,
       "fe80:0000:0000:0000:0000:0000:0000:0001", 1161},
      {"udp6:[::1]", kOk, kAddressIPv6, "::1", 161},
      {"ipv6:::1", kOk, kAddressIPv6, "::1", 161},
      {"udpv6:fe80::1%eth0", kOk, kAddressIPv6, "fe80::1", 161},
      {"udpipv6:[fe80::1%2]:99", kOk, kAddressIPv6, "fe80::1", 99},
      {"udp6:[::ffff:10.0.0.1]:162", kOk, kAddressIPv6, "::ffff:10.0.0.1", 162},
      {"udp6:1:2:3:4:5:6:7:8:9", kOk, kAddressIPv6, "1:2:3:4:5:6:7:8", 9},
      {"udp6:1161", kOk, kAddressIPv6, "::", 1161},
      {"ipx:0000000a:0080c7123456/36879", kOk, kAddressIPX, "0000000a:0080c7123456", 36879},
      {"ipx:0000000A:0080C7123456", kOk, kAddressIPX, "0000000a:0080c7123456", 36879},
      {"IPX:a:0080c7123456extra/5", kOk, kAddressIPX, "0000000a:0080c7123456", 5},
      {"ipx:/7", kOk, kAddressIPX, "00000000:000000000000", 7},
      // Refused.
      {"ipx:0000000a:0080c712345/36879", kErrBadAddress},
      {"ipx:123456789:0080c7123456", kErrBadAddress},
      {"ipx:0000000a:0080c7123456/x", kErrBadAddress},
      {"ipx:0000000a:0080c71234zz", kErrBadAddress},
      {"udp:10.0.0.1:65536", kErrBadAddress},
      {"udp:10.0.0.1:16x", kErrBadAddress},
      // Digits and dots are never taken for a name.
      {"300.1.1.1", kErrBadAddress},
      {"1.2.3.4.5:161", kErrBadAddress},
      {"010.1.2", kErrBadAddress},
      {"fe80::1", kErrBadAddress},
      {"udp6:[::1", kErrBadAddress},
      {"udp6:[::1]161", kErrBadAddress},
      {"udp6:[]:161", kErrBadAddress},
      {"udp6:1:2:3:4:5:6:7:8:70000", kErrBadAddress},
      {"tcp:10.0.0.1:161", kErrNotSupported},
      {"tcp6:[::1]:161", kErrNotSupported},
      {"/var/agentx/master", kErrNotSupported},
  };
  for (const PeerNameCase& c : cases) {
    SCOPED_TRACE(c.peer);
    QasPeerName name;
    // Port 4 is a marker: if a refused name still shows 4 afterwards, the parser wrote nothing.
    name.port = 4;
    EXPECT_EQ(qas_parse_peer_name(c.peer, &name), c.status);
    if (c.status != kOk) {
      EXPECT_EQ(name.port, 4) << "a refused name leaves the result alone";
      continue;
    }
    EXPECT_EQ(name.type, c.type);
    EXPECT_EQ(name.host, c.host);
    EXPECT_EQ(name.port, c.port);
  }
  QasPeerName name;
  // A null text or a null result is refused before any parsing.
  EXPECT_EQ(qas_parse_peer_name(nullptr, &name), kErrBadArgument);
  EXPECT_EQ(qas_parse_peer_name("10.0.0.1", nullptr), kErrBadArgument);
}

TEST(PeerName, AddressBytesInNetworkOrder) {
  QasPeerName name;
  // The leading zero is read as decimal, so 010 gives 10, not octal 8. "010.1.2" in the table
  // above is still refused, because it has only three parts.
  ASSERT_EQ(qas_parse_peer_name("010.1.2.3", &name), kOk);
  EXPECT_EQ(name.host, "10.1.2.3") << "one reading of the text: decimal, as the socket reads it";
  EXPECT_EQ(std::vector<uint8_t>(name.bytes, name.bytes + 4), (std::vector<uint8_t>{10, 1, 2, 3}));

  // IPX bytes are the 4-byte network, here 0000000a, followed by the 6-byte node, here
  // 00c0ffee0001, each high byte first.
  ASSERT_EQ(qas_parse_peer_name("ipx:0000000a:00c0ffee0001/16384", &name), kOk);
  EXPECT_EQ(std::vector<uint8_t>(name.bytes, name.bytes + 10),
            (std::vector<uint8_t>{0, 0, 0, 0x0a, 0x00, 0xc0, 0xff, 0xee, 0x00, 0x01}));
}

struct Ipv6Case {
  const char* text;
  bool ok;
  std::vector<uint8_t> bytes = {};
};

TEST(PeerName, Ipv6Texts) {
  // Each 16-bit group takes two bytes, high byte first, so "::1" ends in 0, 1 and "FE80" gives
  // 0xfe, 0x80.
  const std::vector<uint8_t> loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // "::" stands for as many zero groups as fill eight, and a trailing dotted IPv4 fills the last
  // four bytes. Refused texts include seven groups without "::", nine groups, two "::", a stray
  // colon at either end, a five-digit group and an empty text.
  const std::vector<Ipv6Case> cases = {
      {"::1", true, loopback},
      {"0:0:0:0:0:0:0:1", true, loopback},
      {"::", true, std::vector<uint8_t>(16, 0)},
      {"1::", true, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"1:2:3:4:5:6:7::", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
      {"FE80::aB:1", true, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0, 1}},
      {"::ffff:1.2.3.4", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4}},
      {"1:2:3:4:5:6:7", false, {}},
      {"1:2:3:4:5:6:7:8:9", false, {}},
      {"1::2::3", false, {}},
      {"1:::2", false, {}},
      {":1", false, {}},
      {"1:", false, {}},
      {"12345::", false, {}},
      {"g::1", false, {}},
      {"::1.2.3", false, {}},
      {"1:2:3:4:5:6:7:8::", false, {}},
      {"", false, {}},
  };
  for (const Ipv6Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The buffer starts zeroed and is compared only when the text was accepted.
    uint8_t bytes[16] = {};
    ASSERT_EQ(qar_read_ipv6_text(c.text, bytes), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), c.bytes);
    }
  }
}

}  // namespace
