// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder per test, file helpers, and the checks every sorted result
// must pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace robust {

class TempFolder : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes);
  static std::string Read(const std::string& path);
  // The names in the folder, sorted, as one string ("a b c").
  std::string Listing() const;

  std::string folder_;
};

// The path of kelvaro-sort, or empty when the build has none.
std::string SortTool();

// Why a test that compares kelvaro-sort's messages cannot run here: the
// locale the environment names is missing, and the tool warns of it. Empty
// when it can run.
//   if (const std::string why = LocaleMissing(); !why.empty()) GTEST_SKIP() << why;
std::string LocaleMissing();

// The lines of a sorted text (each followed by CR LF), or a failure when it
// is not of that form.
testing::AssertionResult SortedLines(const std::u16string& sorted, std::vector<std::u16string>& lines);

// sorted is input sorted ascending: in the line order, no two neighbours
// identical, and exactly the distinct lines of input.
testing::AssertionResult IsSortOf(const std::u16string& sorted, const std::u16string& input);

}  // namespace robust
