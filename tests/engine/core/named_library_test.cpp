// A named library refuses a second entry of one name without changing
// anything, finds entries by name, and keeps insertion order and addresses
// through removals.
#include "engine/core/named_library.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace md {
namespace {

struct Item {
  int value = 0;
};

std::vector<int> Values(const NamedLibrary<Item>& lib) {
  std::vector<int> out;
  lib.ForEach([&](const Item& i) { out.push_back(i.value); });
  return out;
}

TEST(NamedLibraryTest, DuplicateNameIsRefusedWithAMessageAndChangesNothing) {
  NamedLibrary<Item> lib("widget");
  Item* first = lib.Insert("a", std::make_unique<Item>(Item{1}));
  lib.Insert("b", std::make_unique<Item>(Item{2}));
  try {
    lib.Insert("a", std::make_unique<Item>(Item{9}));
    FAIL() << "a second 'a' was taken";
  } catch (const std::logic_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("widget"), std::string::npos) << what;
    EXPECT_NE(what.find("'a'"), std::string::npos) << what;
  }
  EXPECT_THROW(lib.Insert("c", nullptr), std::logic_error);
  EXPECT_EQ(lib.size(), 2u);
  EXPECT_EQ(lib.Find("a"), first);
  EXPECT_EQ(first->value, 1);
  EXPECT_EQ(lib.Find("c"), nullptr);
  EXPECT_EQ(Values(lib), (std::vector<int>{1, 2}));
}

TEST(NamedLibraryTest, InsertionOrderAndAddressesHoldThroughRemoveAndReinsert) {
  NamedLibrary<Item> lib("widget");
  // Names whose hash order differs from their insertion order.
  const std::vector<std::string> names = {"zeta", "alpha", "mu", "beta", "omega", "kappa"};
  std::vector<Item*> ptrs;
  for (size_t i = 0; i < names.size(); ++i)
    ptrs.push_back(lib.Insert(names[i], std::make_unique<Item>(Item{int(i)})));
  EXPECT_EQ(lib.Names(), names);

  EXPECT_TRUE(lib.Remove("alpha"));
  EXPECT_FALSE(lib.Remove("alpha"));
  EXPECT_EQ(Values(lib), (std::vector<int>{0, 2, 3, 4, 5}));
  // The index still points at the right entries after the shift.
  for (size_t i : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(lib.Find(names[i]), ptrs[i]) << names[i];
  EXPECT_EQ(lib.Find("alpha"), nullptr);

  // A removed name may come back; it goes to the end.
  lib.Insert("alpha", std::make_unique<Item>(Item{7}));
  EXPECT_EQ(Values(lib), (std::vector<int>{0, 2, 3, 4, 5, 7}));
  EXPECT_EQ(lib.FindIf([](const Item& i) { return i.value > 2; }), ptrs[3]);

  lib.Clear();
  EXPECT_TRUE(lib.empty());
  EXPECT_EQ(lib.Find("zeta"), nullptr);
  lib.Insert("zeta", std::make_unique<Item>(Item{8}));
  EXPECT_EQ(Values(lib), (std::vector<int>{8}));
}

}  // namespace
}  // namespace md
