// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Quote.h"

#include <cstdio>

#include "base/Utf8.h"

namespace kelvaro::cli {
namespace {

// The length of the printable character at the front of s, or 0 when it is
// a control character or no well-formed UTF-8.
std::size_t PrintableAt(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // The first byte is read without a length check, so s must not be empty; both loops in
  // QuoteFileName stop before that.
  if (p[0] < 0x80) return p[0] >= 0x20 && p[0] != 0x7F ? 1 : 0;
  char32_t cp = 0;
  const std::size_t len = utf8::SequenceAt<utf8::Sequences::WellFormed>(p, s.size(), cp);
  // U+0080 to U+009F are well-formed in UTF-8 yet are control characters, so decoding alone would
  // let them through.
  if (len == 0 || (cp >= 0x80 && cp <= 0x9F)) return 0;
  return len;
}

std::string Escape(unsigned char b) {
  switch (b) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
      char octal[8];
      // Three octal digits keep the escape's length fixed: byte 0x1B gives \033.
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      return octal;
    }
  }
}

}  // namespace

std::string QuoteFileName(std::string_view name) {
  // A first pass looks for one unprintable byte; without it the name returns unchanged, even if it
  // holds spaces or quotes.
  bool plain = true;
  for (std::string_view rest = name; !rest.empty();) {
    const std::size_t len = PrintableAt(rest);
    if (len == 0) {
      plain = false;
      break;
    }
    rest.remove_prefix(len);
  }
  if (plain) return std::string(name);

  enum { kNone, kQuoted, kEscaped } open = kNone;
  std::string out;
  // Switching modes closes the open quote before opening the next, so a, 0x1B, b becomes
  // 'a'$'\033''b'.
  const auto enter = [&](decltype(open) mode) {
    if (open == mode) return;
    if (open != kNone) out += '\'';
    out += mode == kQuoted ? "'" : "$'";
    open = mode;
  };
  while (!name.empty()) {
    const std::size_t len = PrintableAt(name);
    if (len == 0) {
      enter(kEscaped);
      out += Escape(static_cast<unsigned char>(name[0]));
      // Only one byte is consumed, and the rest is examined afresh: U+009B, bytes C2 9B, comes out
      // as \302\233.
      name.remove_prefix(1);
    } else if (name[0] == '\'') {
      // A quote cannot stand inside '...': close, escape it, and go on.
      if (open != kNone) out += '\'';
      open = kNone;
      out += "\\'";
      name.remove_prefix(1);
    } else {
      enter(kQuoted);
      out.append(name.substr(0, len));
      name.remove_prefix(len);
    }
  }
  if (open != kNone) out += '\'';
  return out;
}

}  // namespace kelvaro::cli
