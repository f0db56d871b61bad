// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and extreme files through the text-file library and kelvaro-sort:
// each loads, sorts and saves, an unedited save gives back what the file
// held, and kelvaro-sort writes exactly what the program's own sort would.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lines/SortText.h"
#include "tests/robust/Files.h"
#include "tests/robust/Tool.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace robust {
namespace {

using kelvaro::SortOrder;

class Hostile : public TempFolder {};

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string b(n, '\0');
  for (char& c : b) c = static_cast<char>(random() & 0xFF);
  return b;
}

// Random bytes 01 to FF with every CR and LF made part of a CR LF pair: a
// file that loading leaves as it is.
std::string RandomCrLfBytes(std::size_t n, unsigned seed) {
  std::string out;
  for (char c : RandomBytes(n, seed)) {
    if (c == '\0') continue;
    if (c == '\r' || c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (out.size() >= 2 && (out.substr(0, 2) == "\xFF\xFE" || out.substr(0, 2) == "\xFE\xFF")) out.insert(0, 1, 'x');
  return out;
}

std::string Utf16(const std::u16string& t, bool bigEndian) {
  std::string b = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : t) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    b += bigEndian ? hi : lo;
    b += bigEndian ? lo : hi;
  }
  return b;
}

// Lone surrogates of both halves, in random order, with a CR LF now and then.
std::u16string LoneSurrogates(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::u16string t;
  for (std::size_t i = 0; i < n; ++i) {
    t += static_cast<char16_t>(random() % 8 == 0 ? 0xDC00 + random() % 0x400 : 0xD800 + random() % 0x400);
    // Never a high half right before a low one: then the two would pair up.
    if (t.size() >= 2 && t[t.size() - 2] < 0xDC00 && t.back() >= 0xDC00) t.back() = 0xD800;
    if (random() % 8 == 0) t += u"\r\n";
  }
  return t;
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string Bytes(const kelvaro::EncodedText& e) { return e.mark + e.body; }

// Where a file's text would end early: the first 00 byte, or after a UTF-16
// mark the first code unit 0000.
std::optional<std::size_t> FirstNul(const std::string& b) {
  if (b.size() >= 2 && (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF")) {
    for (std::size_t i = 2; i + 1 < b.size(); i += 2)
      if (b[i] == '\0' && b[i + 1] == '\0') return i;
    return std::nullopt;
  }
  const std::size_t at = b.find('\0');
  return at == std::string::npos ? std::nullopt : std::optional<std::size_t>(at);
}

TEST_F(Hostile, FilesLoadSortAndSaveBack) {
  const std::u16string surrogates = LoneSurrogates(200000, 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> saved;  // what an unedited save must write, when known
  };
  const Case cases[] = {
      {"random bytes", RandomBytes(1 << 20, 1), std::nullopt},
      {"random bytes, no NUL, CR LF breaks", RandomCrLfBytes(1 << 20, 2), RandomCrLfBytes(1 << 20, 2)},
      {"random UTF-16 code units", "\xFF\xFE" + RandomBytes(1 << 20, 4), std::nullopt},
      {"UTF-16 of lone surrogates", Utf16(surrogates, false), Utf16(surrogates, false)},
      {"big-endian UTF-16 of lone surrogates", Utf16(surrogates, true), Utf16(surrogates, false)},
      {"only CR bytes", std::string(1 << 20, '\r'), Repeat("\r\n", 1 << 20)},
  };
  // Without the locale kelvaro-sort's messages begin with a warning.
  const std::string missing = LocaleMissing();
  const std::string tool = missing.empty() ? SortTool() : std::string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("list.txt"), copy = Path("copy.txt");
    Write(file, c.bytes);

    const kelvaro::LoadedText in = kelvaro::LoadTextFile(kelvaro::FileNameFromBytes(file));
    kelvaro::SaveTextFile(kelvaro::FileNameFromBytes(copy), in.text, in.format);
    const std::string saved = Read(copy);
    if (c.saved) {
      EXPECT_TRUE(saved == *c.saved) << "unedited save differs";
    } else {
      EXPECT_TRUE(kelvaro::DecodeFileBytes(saved).text == in.text) << "saved text loads differently";
    }

    const std::u16string up = kelvaro::SortText(in.text, {.order = SortOrder::Ascending});
    EXPECT_TRUE(IsSortOf(up, in.text));
    if (tool.empty()) continue;
    const std::string expectUp = Bytes(kelvaro::EncodeFileBytes(up, in.format));
    const std::string expectDown =
        Bytes(kelvaro::EncodeFileBytes(kelvaro::SortText(in.text, {.order = SortOrder::Descending}), in.format));
    struct Run {
      std::vector<std::string> args;
      std::string input;
      const std::string& expected;
    };
    // In the window's order, which is F5's.
    const Run runs[] = {
        {{"--window-order", file}, "", expectUp},
        {{"--window-order", "-r", file}, "", expectDown},
        {{"--window-order", "-"}, c.bytes, expectUp},
    };
    // A NUL would cut the text: kelvaro-sort refuses the file instead.
    const std::optional<std::size_t> nul = FirstNul(c.bytes);
    for (const Run& r : runs) {
      SCOPED_TRACE(::testing::PrintToString(r.args));
      const ToolRun run = RunTool(tool, r.args, r.input);
      EXPECT_FALSE(run.timedOut);
      if (nul) {
        EXPECT_EQ(run.exitCode, 1);
        const std::string named = r.args.back() == "-" ? "standard input" : file;
        EXPECT_EQ(run.err.rfind("kelvaro-sort: " + named + ": NUL byte at offset " + std::to_string(*nul) + ";", 0), 0u)
            << run.err;
        EXPECT_EQ(run.out, "");
        continue;
      }
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(run.out == r.expected) << "kelvaro-sort wrote " << run.out.size() << " bytes, the sort "
                                         << r.expected.size();
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "kelvaro-sort's part " << missing;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kScale = 10;  // the sanitizers find their faults at a tenth of the size, ten times faster
#else
constexpr std::size_t kScale = 1;
#endif

// Sizes far from any word list: loaded, saved back unchanged and sorted to
// a result known in advance.
TEST_F(Hostile, ExtremeSizes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string sorted;
  };
  const std::string longLine((50 << 20) / kScale, 'w');
  const Case cases[] = {
      {"one line of 50 MB", longLine, longLine + "\n"},  // no break: a stream's LF
      {"5 million empty lines", Repeat("\r\n", 5000000 / kScale), "\r\n"},
  };
  // Without the locale kelvaro-sort's messages begin with a warning.
  const std::string missing = LocaleMissing();
  const std::string tool = missing.empty() ? SortTool() : std::string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("list.txt"), copy = Path("copy.txt");
    Write(file, c.bytes);
    const kelvaro::LoadedText in = kelvaro::LoadTextFile(kelvaro::FileNameFromBytes(file));
    kelvaro::SaveTextFile(kelvaro::FileNameFromBytes(copy), in.text, in.format);
    EXPECT_TRUE(Read(copy) == c.bytes) << "unedited save differs";
    if (tool.empty()) continue;
    const ToolRun run = RunTool(tool, {file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == c.sorted) << "kelvaro-sort wrote " << run.out.size() << " bytes";
  }
}

// Orders that drive a middle-pivot quicksort towards its worst case, or
// that hold nothing but ties.
TEST_F(Hostile, QuicksortHostileOrdersFinishSorted) {
  std::mt19937 random(7);
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00df-'";
  std::u16string words;
  for (int i = 0; i < 50000; ++i) {
    const int length = 3 + static_cast<int>(random() % 8);
    for (int k = 0; k < length; ++k) words += letters[random() % letters.size()];
    words += u"\r\n";
  }
  const std::u16string sorted = kelvaro::SortText(words, {.order = SortOrder::Ascending});
  const std::u16string descending = kelvaro::SortText(words, {.order = SortOrder::Descending});

  std::u16string variants;  // every case pattern of a few words, shuffled
  std::vector<std::u16string> lines;
  for (const std::u16string word : {u"alpha", u"omega", u"\u00e4rger", u"co-op"}) {
    for (unsigned mask = 0; mask < (1u << word.size()); ++mask) {
      std::u16string v = word;
      for (std::size_t k = 0; k < v.size(); ++k)
        if ((mask >> k & 1) && v[k] >= u'a' && v[k] <= u'z') v[k] = static_cast<char16_t>(v[k] - 32);
      for (int copies = 0; copies < 400; ++copies) lines.push_back(v);
    }
  }
  std::shuffle(lines.begin(), lines.end(), random);
  for (const std::u16string& l : lines) variants += l + u"\r\n";

  std::u16string allEqual;
  for (int i = 0; i < 100000; ++i) allEqual += i % 2 ? u"Gleich\r\n" : u"gleich\r\n";

  struct Case {
    const char* name;
    std::u16string text;
  };
  const Case cases[] = {
      {"sorted twice over", sorted + sorted}, {"organ pipe", sorted + descending},
      {"sorted backwards", descending},       {"all equal", allEqual},
      {"many case variants", variants},
  };
  const std::string tool = SortTool();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string up = kelvaro::SortText(c.text, {.order = SortOrder::Ascending});
    EXPECT_TRUE(IsSortOf(up, c.text));
    std::vector<std::u16string> upLines, downLines;
    ASSERT_TRUE(SortedLines(up, upLines));
    ASSERT_TRUE(SortedLines(kelvaro::SortText(c.text, {.order = SortOrder::Descending}), downLines));
    std::reverse(downLines.begin(), downLines.end());
    EXPECT_TRUE(downLines == upLines) << "descending is not ascending reversed";

    if (tool.empty()) continue;
    const std::string file = Path("list.txt");
    Write(file, Bytes(kelvaro::EncodeFileBytes(c.text, kelvaro::FileFormat{true, false})));
    const ToolRun run = RunTool(tool, {"--window-order", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == Bytes(kelvaro::EncodeFileBytes(up, kelvaro::FileFormat{true, false})));
  }
}

// Streams are read to their end and written as streams; what holds no
// list is refused at once, never waited on.
TEST_F(Hostile, SortToolReadsAndWritesStreams) {
  const std::string tool = SortTool();
  if (tool.empty()) GTEST_SKIP() << "no kelvaro-sort in this build";
  if (const std::string why = LocaleMissing(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  Write(Path("list.txt"), "b\r\na\r\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;  // the start of the message, empty for none
    std::string out;
    std::string fifoIn;    // written into the FIFO while the tool runs
    bool fifoOut = false;  // read from the FIFO while the tool runs
  };
  const Case cases[] = {
      {{Path("fifo")}, 0, "", "a\nb\n", "b\na\n"},
      {{"-o", Path("fifo"), Path("list.txt")}, 0, "", "a\r\nb\r\n", "", true},
      {{"/dev/zero"}, 1, "kelvaro-sort: /dev/zero: NUL byte at offset 0; the text after it would be lost\n", "", ""},
      {{folder_}, 1, "kelvaro-sort: " + folder_ + ": ", "", ""},  // the system's text follows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::string fromFifo;
    std::thread peer([&] {
      if (!c.fifoIn.empty()) Write(Path("fifo"), c.fifoIn);
      if (c.fifoOut) fromFifo = Read(Path("fifo"));
    });
    ToolOptions options;
    options.seconds = 20;
    const ToolRun run = RunTool(tool, c.args, "", options);
    peer.join();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(run.err.empty(), c.error.empty()) << run.err;
    EXPECT_EQ(c.fifoOut ? fromFifo : run.out, c.out);
  }
  EXPECT_EQ(Listing(), "fifo list.txt");
}

}  // namespace
}  // namespace robust
