// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Utf8Sort.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/LineBreaks.h"
#include "lines/LineSpan.h"
#include "textfile/TextCodec.h"

namespace kelvaro::cli {
namespace {

constexpr std::string_view kSignature = "\xEF\xBB\xBF";

std::string_view Body(const KeptBytes& kept) { return kept.view().substr(Utf8SignatureLength(kept.view())); }

}  // namespace

bool SortsUtf8Bytes(const Options& options) {
  if (options.report != ReportForm::None) return false;
  if (!options.outputFormat) return IsUtf8Name(CurrentCodePages().charset);
  return !options.outputFormat->unicodeFile && IsUtf8Name(options.outputFormat->codePage);
}

// Both refusals come before anything is moved, so on nullopt the caller still has all of kept to
// decode instead.
std::optional<Utf8Text> Utf8Text::of(std::vector<KeptBytes>& kept) {
  std::uint64_t size = 0;
  for (const KeptBytes& k : kept) {
    if (k.empty()) return std::nullopt;
    // The extra byte allows for a break added below, which makes size an upper bound for the
    // joined text.
    size += Body(k).size() + 1;
  }
  // What the list cannot hold in bytes may still fit in UTF-16 units.
  if (size > kMaxListText) return std::nullopt;
  Utf8Text text;
  if (kept.size() == 1) {
    // A single input is moved, not copied, and gets no break added at its end.
    text.one_ = std::move(kept.front());
  } else {
    text.joined_.reserve(static_cast<std::size_t>(size));
    for (KeptBytes& k : kept) {
      const std::string_view body = Body(k);
      text.joined_ += body;
      // "a\nb" gains a final "\n". A body that is empty, such as an input of only a signature,
      // gains none, or an empty line would appear in the list.
      if (!body.empty() && !EndsBreak<kListBreaks>(body, body.size() - 1)) text.joined_ += '\n';
      k.clear();
    }
  }
  kept.clear();
  return text;
}

// An empty one_ can only mean joined text, because of() refuses empty inputs.
std::string_view Utf8Text::view() const { return one_.empty() ? std::string_view(joined_) : Body(one_); }

std::string_view Utf8ResultMark(const FileFormat& format, const Utf8Lines& sorted) {
  // Such a line goes out with the three bytes twice, once as the signature and once as its own
  // text.
  const bool startsWithMark = !sorted.lines.empty() && sorted.line(0).starts_with(kSignature);
  return format.utf8Signature || startsWithMark ? kSignature : std::string_view();
}

}  // namespace kelvaro::cli
