#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "serve/instance.hpp"

namespace {

using ::testing::ElementsAre;

// A second launch hands over only its card names, unchanged and in order.
TEST(InstanceTest, FilterDDDPathsKeepsNamesEndingInDddInAnyCase) {
  std::vector<std::string> args = {"dir/C_1.DDD", "notes.txt", "c_2.ddd", ".ddd", "ddd", "x.DdD", "a.ddd.txt",
                                   "a.ddd ",      "",          "../rel/C_3.ddd"};
  EXPECT_THAT(instance::filterDDDPaths(args), ElementsAre("dir/C_1.DDD", "c_2.ddd", ".ddd", "x.DdD", "../rel/C_3.ddd"));
  EXPECT_TRUE(instance::filterDDDPaths({"notes.txt", "report.pdf"}).empty());
  EXPECT_TRUE(instance::filterDDDPaths({}).empty());
}

// Work for the main thread is queued, never run on the calling thread, and
// runs in order once the loop turns.
TEST(InstanceTest, OnMainThreadQueuesInOrder) {
  std::vector<int> ran;
  instance::OnMainThread([&] { ran.push_back(1); });
  instance::OnMainThread([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  for (int i = 0; i < 100 && ran.size() < 2; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

}  // namespace
