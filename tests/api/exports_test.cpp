// libcorvane exports its two factories under their C++ names and, besides them, only the
// cryptographic entry points that stand in for the SNMP library's own (library templates stay
// inside).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/elf_exports.h"

namespace {

bool is_crypto_entry(const std::string& name) {
  return name == "generate_Ku" || name.rfind("sc_", 0) == 0;
}

TEST(Exports, TheTwoFactoriesAndTheCryptoEntriesOnly) {
  std::set<std::string> exports = dynamic_exports(CORVANE_LIBRARY_PATH);
  ASSERT_FALSE(exports.empty()) << CORVANE_LIBRARY_PATH;
  // qar_create_get_data(long*) and qas_create_pdu_list(long*), long being 32 bits.
  std::set<std::string> factories = {"_Z19qar_create_get_dataPi", "_Z19qas_create_pdu_listPi"};
  std::set<std::string> others;
  for (const std::string& name : exports) {
    if (factories.count(name) == 0 && !is_crypto_entry(name)) others.insert(name);
  }
  for (const std::string& name : factories) EXPECT_EQ(exports.count(name), 1u) << name;
  EXPECT_TRUE(exports.count("generate_Ku") == 1 && exports.count("sc_hash") == 1);
  EXPECT_TRUE(others.empty()) << others.size() << " more, the first " << *others.begin();
}

}  // namespace
