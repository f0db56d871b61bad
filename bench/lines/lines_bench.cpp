// SPDX-License-Identifier: GPL-3.0-or-later
// Times the sort of a text on one word-list file against GNU sort.
//
//   lines_bench NAME FILE [REPEAT]
//
// With KELVARO_BENCH_NO_GNU set, GNU sort is not run (its figures show 0).
// Prints one row: the case, its line count, this sort's best time on one
// thread and with the list's own thread choice (text in, sorted text out,
// duplicates removed), the best time of
// `LC_ALL=de_DE.UTF-8 sort -f --parallel=1 FILE | uniq`, and the ratio of
// the one-thread time to GNU's, and the quicksort's comparisons.

#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "lines/LineList.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string ReadUtf8(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error("not UTF-8");
  text.resize(static_cast<std::size_t>(length));
  return text;
}

struct Run {
  double seconds;
  std::size_t lines;
  double comparisons;  // in units of n log2 n
  bool budgetExceeded;
};

Run SortOnce(const std::u16string& text, unsigned threads) {
  const auto start = Clock::now();
  kelvaro::LineList list("de_DE.UTF-8");
  list.setText(text);
  const double n = list.count();
  const kelvaro::QuickSortResult r = list.sort(kelvaro::SortThreads(threads));
  list.deleteAdjacentCopies();
  const std::u16string sorted = list.text();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  return {s, static_cast<std::size_t>(list.count()),
          n > 1 ? static_cast<double>(r.comparisons) / (n * std::log2(n)) : 0.0, r.budgetExceeded};
}

double GnuSortOnce(const char* path) {
  // The file goes through the environment, never into the command line.
  setenv("KELVARO_BENCH_FILE", path, 1);
  const auto start = Clock::now();
  const int rc = std::system("LC_ALL=de_DE.UTF-8 sort -f --parallel=1 \"$KELVARO_BENCH_FILE\" | uniq > /dev/null");
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (rc != 0) throw std::runtime_error("GNU sort failed");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: lines_bench NAME FILE [REPEAT]\n";
    return 2;
  }
  try {
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::u16string text = ReadUtf8(argv[2]);
    const bool withGnu = std::getenv("KELVARO_BENCH_NO_GNU") == nullptr;
    double one = 1e300, many = 1e300, gnu = withGnu ? 1e300 : 0;
    Run last{};
    for (int i = 0; i < repeat; ++i) {
      last = SortOnce(text, 1);
      one = std::min(one, last.seconds);
      many = std::min(many, SortOnce(text, 0).seconds);
      if (withGnu) gnu = std::min(gnu, GnuSortOnce(argv[2]));
    }
    std::printf(
        "%-18s %8zu lines out  %7.3f s one thread  %7.3f s threads  %7.3f s GNU sort  "
        "ratio %.3f  comparisons %.2f n log2 n%s\n",
        argv[1], last.lines, one, many, gnu, gnu > 0 ? one / gnu : 0.0, last.comparisons,
        last.budgetExceeded ? " (over budget, merge sort finished)" : "");
  } catch (const std::exception& e) {
    std::cerr << "lines_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
