#include "runtime/qar_set_status.h"
#include "runtime/qar_status_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

// A code added to the public header without its value in the table would go unguarded.
TEST(StatusValues, EveryCodeOfThePublicHeaderIsFixed) {
  const std::string file = __FILE__;
  const std::string header =
      file.substr(0, file.rfind("/tests/")) + "/include/corvane/qar_status.h";
  std::ifstream in(header);
  ASSERT_TRUE(in) << header;
  const std::regex declared(R"(inline constexpr int (k\w+) =)");
  std::string line;
  std::smatch match;
  size_t seen = 0;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, match, declared)) continue;
    ++seen;
    EXPECT_TRUE(std::any_of(std::begin(kQarStatusValues), std::end(kQarStatusValues),
                            [&](const QarStatusValue& code) { return match[1] == code.name; }))
        << match[1] << " has no fixed value";
  }
  EXPECT_EQ(seen, std::size(kQarStatusValues));
}

// A worker's reply passes only with a code the library itself could have returned.
TEST(StatusValues, EveryCodeButTheReservedOneIsAStatus) {
  for (const QarStatusValue& code : kQarStatusValues)
    EXPECT_EQ(qar_is_status(code.value), code.value != kErrBadErrorStatus) << code.name;
  for (int other : {1, -9, -11, -199, -206, -218, -249, -252, -298, -300, -400, -402, 12345})
    EXPECT_FALSE(qar_is_status(other)) << other;
}

}  // namespace
