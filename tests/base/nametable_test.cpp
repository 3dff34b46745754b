#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/BAnameTable.h"

namespace {

TEST(BAnameTable, FindCodeSortsOnceAndIsCaseSensitive) {
  BAnameEntry entries[] = {{"ORIGINAL", 2}, {"DERIVED", 3}, {"PRIMARY", 4}, {"AXIAL", 6}};
  BAnameTable table = {0, 4, entries};

  EXPECT_EQ(BAnameTableFindCode(&table, "PRIMARY"), 4);
  EXPECT_EQ(table.sorted, BA_NAME_TABLE_SORTED);
  EXPECT_STREQ(entries[0].name, "AXIAL");
  EXPECT_STREQ(entries[3].name, "PRIMARY");

  // Already marked: a second look-up searches what is there without sorting
  // again, so a deliberately disordered pair stays disordered.
  std::swap(entries[0], entries[1]);
  EXPECT_EQ(BAnameTableFindCode(&table, "ORIGINAL"), 2);
  EXPECT_STREQ(entries[0].name, "DERIVED");

  EXPECT_EQ(BAnameTableFindCode(&table, "primary"), -1);
  EXPECT_EQ(BAnameTableFindCode(&table, "PRIMAR"), -1);
  EXPECT_EQ(BAnameTableFindCode(&table, ""), -1);
  EXPECT_EQ(BAnameTableFindCode(&table, nullptr), -1);
  EXPECT_EQ(BAnameTableFindCode(nullptr, "AXIAL"), -1);
}

TEST(BAnameTable, ComparesBytesUnsigned) {
  // "\xC3..." sorts after plain ASCII in strcmp order; a signed compare would
  // put it first and the search would miss it.
  BAnameEntry entries[] = {{"\xC3\xA9t\xC3\xA9", 1}, {"zeta", 2}, {"alpha", 3}};
  BAnameTable table = {0, 3, entries};
  EXPECT_EQ(BAnameTableFindCode(&table, "\xC3\xA9t\xC3\xA9"), 1);
  EXPECT_STREQ(entries[2].name, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(BAnameTableFindCode(&table, "zeta"), 2);
  EXPECT_EQ(BAnameTableFindCode(&table, "alpha"), 3);
}

TEST(BAnameTable, FindNameScansCurrentOrderWithoutSorting) {
  BAnameEntry entries[] = {{"b", 7}, {"a", 7}, {"c", 9}};
  BAnameTable table = {0, 3, entries};
  EXPECT_STREQ(BAnameTableFindName(&table, 7), "b");
  EXPECT_EQ(table.sorted, 0u);
  EXPECT_EQ(BAnameTableFindName(&table, 42), nullptr);
  EXPECT_EQ(BAnameTableFindName(nullptr, 7), nullptr);

  BAnameTableFindCode(&table, "c");
  EXPECT_STREQ(BAnameTableFindName(&table, 7), "a");
}

TEST(BAnameTable, EmptyAndDuplicateEntries) {
  BAnameTable empty = {0, 0, nullptr};
  EXPECT_EQ(BAnameTableFindCode(&empty, "x"), -1);
  EXPECT_EQ(BAnameTableFindName(&empty, 0), nullptr);

  BAnameEntry entries[] = {{"w", 430}, {"v", 1}, {"w", 430}};
  BAnameTable table = {0, 3, entries};
  EXPECT_EQ(BAnameTableFindCode(&table, "w"), 430);
  EXPECT_EQ(BAnameTableFindCode(&table, "v"), 1);
}

// Many threads make their first look-ups at once: every answer must be right
// and the table must end sorted (ThreadSanitizer-style races show up under
// ASan as wrong answers or torn entries).
TEST(BAnameTable, ConcurrentFirstLookUps) {
  const int n = 2000;
  std::vector<std::string> names(n);
  std::vector<BAnameEntry> entries(n);
  for (int i = 0; i < n; ++i) {
    names[i] = "name" + std::to_string((i * 7919) % n);
    entries[i] = {names[i].c_str(), (i * 7919) % n};
  }
  BAnameTable table = {0, n, entries.data()};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 200; ++k) {
        int code = (t * 131 + k * 17) % n;
        std::string name = "name" + std::to_string(code);
        if (t % 2) {
          const char *found = BAnameTableFindName(&table, code);
          if (!found || name != found) ++wrong;
        } else if (BAnameTableFindCode(&table, name.c_str()) != code) {
          ++wrong;
        }
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(table.sorted, BA_NAME_TABLE_SORTED);
  for (int i = 1; i < n; ++i) EXPECT_LT(strcmp(entries[i - 1].name, entries[i].name), 0);
}

}  // namespace
