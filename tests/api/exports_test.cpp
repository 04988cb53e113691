// libcorvane exports its two factories under their C++ names and nothing else: neither library
// templates nor the cryptographic entry points that stand in for the SNMP library's own, which
// would replace those of a host's own Net-SNMP.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/elf_exports.h"

namespace {

TEST(Exports, TheTwoFactoriesOnly) {
  std::set<std::string> exports = dynamic_exports(CORVANE_LIBRARY_PATH);
  ASSERT_FALSE(exports.empty()) << CORVANE_LIBRARY_PATH;
  // qar_create_get_data(long*) and qas_create_pdu_list(long*), long being 32 bits.
  std::set<std::string> factories = {"_Z19qar_create_get_dataPi", "_Z19qas_create_pdu_listPi"};
  std::set<std::string> others;
  for (const std::string& name : exports) {
    if (factories.count(name) == 0) others.insert(name);
  }
  for (const std::string& name : factories) EXPECT_EQ(exports.count(name), 1u) << name;
  EXPECT_TRUE(others.empty()) << others.size() << " more, the first " << *others.begin();
}

}  // namespace
