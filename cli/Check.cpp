#include "cli/Check.h"

#include <algorithm>
#include <clocale>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "lines/LineOrder.h"

namespace kelvaro::cli {
namespace {

// The first offence among the neighbours (i - 1, i) for i in [from, to).
std::optional<Offence> Scan(const std::vector<std::u16string_view>& lines, std::size_t from, std::size_t to,
                            SortOrder order, const std::string& localeName) {
  const LineLocale locale(localeName);
  for (std::size_t i = from; i < to; ++i) {
    const std::u16string_view before = lines[i - 1], line = lines[i];
    if (before == line) return Offence{i, Offence::Duplicate};
    // -2, a comparison the collator could not make, counts as sorting before.
    const int c = CompareLines(before, line, locale);
    if (order == SortOrder::Ascending ? c > 0 : c < 0) return Offence{i, Offence::Disorder};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Offence> FirstOffence(const std::vector<std::u16string_view>& lines, SortOrder order,
                                    unsigned threads) {
  const std::size_t n = lines.size();
  if (n < 2) return std::nullopt;
  const char* collate = std::setlocale(LC_COLLATE, nullptr);
  const std::string localeName = collate != nullptr ? collate : "";
  if (threads == 0) threads = n < 100000 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  if (threads == 1) return Scan(lines, 1, n, order, localeName);

  // Every part scans its own neighbours; the first offence is the first of
  // the first part that has one.
  const std::size_t per = (n - 1 + threads - 1) / threads;
  std::vector<std::optional<Offence>> found(threads);
  std::vector<std::exception_ptr> errors(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    const std::size_t from = 1 + t * per, to = std::min(n, from + per);
    if (from >= to) break;
    const auto work = [&, t, from, to] {
      try {
        found[t] = Scan(lines, from, to, order, localeName);
      } catch (...) {
        errors[t] = std::current_exception();
      }
    };
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      work();  // no thread to be had: this part runs here
    }
  }
  for (std::thread& w : workers) w.join();
  for (unsigned t = 0; t < threads; ++t) {
    if (errors[t]) std::rethrow_exception(errors[t]);
    if (found[t]) return found[t];
  }
  return std::nullopt;
}

}  // namespace kelvaro::cli
