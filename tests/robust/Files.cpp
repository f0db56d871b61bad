// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/robust/Files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "lines/LineOrder.h"
#include "tests/fuzz/FuzzText.h"

namespace robust {

namespace fs = std::filesystem;

// Code page and collation come from the environment, as in the programs.
const bool kLocaleSet = std::setlocale(LC_ALL, "") != nullptr;

// mkdtemp writes the unique name over the X's in pattern itself, so folder_ is taken from it
// afterwards. A test may call TearDown and SetUp again to start a case in a fresh folder.
void TempFolder::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "kelvaro-robust-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
}

// Tests take write permission away from folders, and nothing can be deleted inside such a folder,
// so the owner's rights come back before remove_all.
void TempFolder::TearDown() {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored)) {
    // The iterator enters a folder only on its next step, when the rights are already restored.
    if (entry.is_directory(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The iteration does not yield the top folder itself.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder_, ignored);
}

// Replaces earlier content. The temporary stream closes at the end of the statement, so a reader
// of a FIFO then sees its end.
void TempFolder::Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads to the end without asking for a size, which also suits FIFOs and /proc files that measure
// 0 bytes.
std::string TempFolder::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string TempFolder::Listing() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorted names let two listings be compared as strings.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

std::string SortTool() {
#ifdef KELVARO_SORT_TOOL
  return KELVARO_SORT_TOOL;
#else
  return {};
#endif
}

std::string LocaleMissing() {
  if (kLocaleSet) return {};
  const char* name = std::getenv("LC_ALL");
  return std::string("needs the locale ") + (name != nullptr ? name : "the environment names") +
         " (scripts/install-deps generates it)";
}

testing::AssertionResult SortedLines(const std::u16string& sorted, std::vector<std::u16string>& lines) {
  if (!fuzz::SplitJoined(sorted, lines)) return testing::AssertionFailure() << "not lines each ending in CR LF";
  return testing::AssertionSuccess();
}

testing::AssertionResult IsSortOf(const std::u16string& sorted, const std::u16string& input) {
  std::vector<std::u16string> lines;
  if (auto r = SortedLines(sorted, lines); !r) return r;
  // Built on the first call and reused by later ones.
  static const kelvaro::LineLocale locale(kelvaro::CurrentCollationLocale());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1] == lines[i]) return testing::AssertionFailure() << "identical neighbours at line " << i;
    // Ties pass here, since different lines may compare equal; identical neighbours were caught
    // just above.
    if (kelvaro::CompareLines(lines[i - 1], lines[i], locale) > 0)
      return testing::AssertionFailure() << "out of order at line " << i;
  }
  const std::vector<std::u16string> in = fuzz::PlainSplit(input);
  // Sets ignore repeats: input b, a, b and result a, b both give {a, b}, while a lost or invented
  // line makes them differ.
  if (std::set<std::u16string>(in.begin(), in.end()) != std::set<std::u16string>(lines.begin(), lines.end()))
    return testing::AssertionFailure() << "not the input's lines";
  return testing::AssertionSuccess();
}

}  // namespace robust
