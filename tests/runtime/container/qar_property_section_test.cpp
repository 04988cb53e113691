/*
 * QarPropertySection is a named section whose keys each hold a list of values. Keys iterate in the
 * order first added, and adding an existing key appends a value to it instead of making a new key.
 * find_key selects the current key, and first_value and next_value then walk that key's values;
 * each cursor returns null past its end and stays there. The section is made with new and ended
 * with destroy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/qar_status.h"
#include "runtime/container/qar_property_section.h"

namespace {

class PropertySection : public ::testing::Test {
 protected:
  void SetUp() override { section_ = new QarPropertySection; }
  // The section is ended with destroy, not delete.
  void TearDown() override { section_->destroy(); }

  // Walks the key cursor from first_key until it returns null.
  std::vector<std::string> keys() {
    std::vector<std::string> names;
    for (const char* key = section_->first_key(); key != nullptr; key = section_->next_key())
      names.push_back(key);
    return names;
  }
  // Walks the values of whichever key find_key last selected.
  std::vector<std::string> values() {
    std::vector<std::string> texts;
    for (const char* v = section_->first_value(); v != nullptr; v = section_->next_value())
      texts.push_back(v);
    return texts;
  }

  QarPropertySection* section_ = nullptr;
};

TEST_F(PropertySection, KeysAndValuesInTheOrderAdded) {
  EXPECT_EQ(section_->add("b", "1"), kOk);
  EXPECT_EQ(section_->add("a", "2"), kOk);
  // A second "b" adds a value to b, so the keys stay b, a.
  EXPECT_EQ(section_->add("b", "3"), kOk);
  EXPECT_EQ(keys(), (std::vector<std::string>{"b", "a"}));

  ASSERT_TRUE(section_->find_key("b"));
  EXPECT_EQ(values(), (std::vector<std::string>{"1", "3"}));
  ASSERT_TRUE(section_->find_key("a"));
  EXPECT_EQ(values(), (std::vector<std::string>{"2"}));
}

TEST_F(PropertySection, CursorsPastTheirEndStayThere) {
  EXPECT_EQ(section_->first_key(), nullptr);
  EXPECT_EQ(section_->next_key(), nullptr);
  EXPECT_EQ(section_->first_value(), nullptr);
  EXPECT_EQ(section_->next_value(), nullptr);

  section_->add("k", "v");
  EXPECT_STREQ(section_->first_key(), "k");
  EXPECT_EQ(section_->next_key(), nullptr);
  EXPECT_EQ(section_->next_key(), nullptr);
  // Once next_key has run past the end there is no current key, so first_value gives null until
  // find_key selects one.
  EXPECT_EQ(section_->first_value(), nullptr);  // no current key past the end

  // A failed lookup also leaves no current key, and a null name is simply not found.
  EXPECT_FALSE(section_->find_key("missing"));
  EXPECT_EQ(section_->next_value(), nullptr);
  EXPECT_FALSE(section_->find_key(nullptr));

  ASSERT_TRUE(section_->find_key("k"));
  EXPECT_STREQ(section_->first_value(), "v");
  EXPECT_EQ(section_->next_value(), nullptr);
  EXPECT_EQ(section_->next_value(), nullptr);
  // first_value rewinds the value cursor even after it has reached its end.
  EXPECT_STREQ(section_->first_value(), "v");
}

TEST_F(PropertySection, NameAndRefusals) {
  EXPECT_STREQ(section_->get_name(), "");
  EXPECT_EQ(section_->set_name("Output"), kOk);
  EXPECT_STREQ(section_->get_name(), "Output");
  // Refused calls store nothing: the name keeps "Output" and the section stays without keys.
  EXPECT_EQ(section_->set_name(nullptr), kErrBadArgument);
  EXPECT_EQ(section_->add(nullptr, "v"), kErrBadArgument);
  EXPECT_EQ(section_->add("k", nullptr), kErrBadArgument);
  EXPECT_EQ(section_->first_key(), nullptr);
}

}  // namespace
