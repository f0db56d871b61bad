// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/SortText.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/lines/TraceText.h"
#include "tests/lines/Utf8Of.h"

namespace kelvaro {
namespace {

// Sorts whole texts line by line and compares the outcome with fixed examples, with the UTF-8
// variant and with runs that cannot start their threads. A result has its lines in the order of
// the locale, neighbouring copies dropped and a CR LF behind each line. Lines that differ only in
// case tie, so their arrangement follows from the steps of the sort and is part of what the
// examples pin. The later tests build on these by comparing one way of sorting with another.
TEST(SortText, ExamplesBothWays) {
  struct Case {
    std::u16string_view text, ascending, descending;
  };
  // Copies are dropped after the sort and only as neighbours: x x x leaves one x, but a, A, a
  // keeps all three because the A ends up between them. Form feed is a break and tab is not, so
  // "b\fa\tc" has two lines. The hyphen carries no weight at first, which puts co-op between coo
  // and cooper.
  const Case cases[] = {
      {u"pear\r\nApple\r\napple\r\n\r\nPear\r\napple", u"\r\napple\r\nApple\r\npear\r\nPear\r\n",
       u"Pear\r\npear\r\nApple\r\napple\r\n\r\n"},
      {u"", u"", u""},
      {u"a\r\nA", u"A\r\na\r\n", u"a\r\nA\r\n"},
      {u"A\r\na", u"a\r\nA\r\n", u"A\r\na\r\n"},
      {u"a\r\nA\r\na", u"a\r\nA\r\na\r\n", u"a\r\nA\r\na\r\n"},
      {u"x\r\nx\r\nx", u"x\r\n", u"x\r\n"},
      {u"\r\n\r\n\r\n", u"\r\n", u"\r\n"},
      {u"a\r\nb\r\nc\r\n", u"a\r\nb\r\nc\r\n", u"c\r\nb\r\na\r\n"},
      {u"a\r\nb\r\nc", u"a\r\nb\r\nc\r\n", u"c\r\nb\r\na\r\n"},
      {u"b \r\nb", u"b\r\nb \r\n", u"b \r\nb\r\n"},
      {u"b\fa\tc", u"a\tc\r\nb\r\n", u"b\r\na\tc\r\n"},
      {u"b\r\n\r\na\r\n\r\nc", u"\r\na\r\nb\r\nc\r\n", u"c\r\nb\r\na\r\n\r\n"},
      {u"cooper\r\ncop\r\nco-op\r\n\r\ncoo\r\n\x00e4\r\nb\r\na",
       u"\r\na\r\n\x00e4\r\nb\r\ncoo\r\nco-op\r\ncooper\r\ncop\r\n",
       u"cop\r\ncooper\r\nco-op\r\ncoo\r\nb\r\n\x00e4\r\na\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const std::u16string text(c.text);
    EXPECT_EQ(SortText(text, {.order = SortOrder::Ascending, .locale = "de_DE.UTF-8"}), c.ascending);
    EXPECT_EQ(SortText(text, {.order = SortOrder::Descending, .locale = "de_DE.UTF-8"}), c.descending);
    // The same calls with a temporary instead of a named constant string; both must give the same
    // text.
    EXPECT_EQ(SortText(std::u16string(c.text), {.order = SortOrder::Ascending, .locale = "de_DE.UTF-8"}), c.ascending);
    EXPECT_EQ(SortText(std::u16string(c.text), {.order = SortOrder::Descending, .locale = "de_DE.UTF-8"}),
              c.descending);
  }
}

TEST(SortText, CaseVariantsSwapOnEverySort) {
  std::u16string text = u"a\r\nA";
  const std::u16string_view expected[] = {u"A\r\na\r\n", u"a\r\nA\r\n", u"A\r\na\r\n"};
  // Each result is the next input. Two tied lines change places in every sort, so the text
  // alternates between two forms and never settles.
  for (std::u16string_view e : expected) {
    text = SortText(text, {.order = SortOrder::Ascending, .locale = "de_DE.UTF-8"});
    EXPECT_EQ(text, e);
  }
}

TEST(SortText, UsesTheProcessLocale) {
  // setlocale returns null and changes nothing if the system lacks the locale, so the skip leaves
  // nothing to undo. After the check the process goes back to "C", or later tests would inherit
  // the German order.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "needs the locale de_DE.UTF-8 (scripts/install-deps generates it)";
  EXPECT_EQ(SortText(u"b\r\n\x00e4\r\na", {.order = SortOrder::Ascending}), u"a\r\n\x00e4\r\nb\r\n");
  std::setlocale(LC_ALL, "C");
}

// The UTF-8 road gives the UTF-8 of the UTF-16 road's result: every break,
// marks, characters of two, three and four bytes, copies, a NUL; and a list
// long enough to be split, keyed and joined on threads.
TEST(SortText, Utf8RoadGivesTheUtf8OfTheResult) {
  // The text with a NUL is built with its length, 8, since the constructor without one would end
  // at the NUL.
  std::vector<std::u16string> texts = {u"",
                                       u"pear\r\nApple\r\napple\r\n\r\nPear\r\napple",
                                       u"x\r\nx\r\nx",
                                       u"b\fa\tc\vd\re\nf",
                                       u"b\u2028a\u2029c\u2028\u2029",
                                       u"cooper\r\ncop\r\nco-op\r\n\r\ncoo\r\n\u00e4\r\nb\r\na",
                                       u"\u20ac\r\n\U0001F600\r\n\u00c4rger\r\n\u00e4rger\r\nArger\r\n\U0001F600",
                                       std::u16string(u"b\r\na\0c\r\n", 8),
                                       u"it's\r\nits\r\nit-s\r\nIts"};
  std::mt19937 rng(7);
  // One to four bytes each in UTF-8. They are strings rather than characters because U+1F600 takes
  // two units in UTF-16.
  const std::u16string_view pieces[] = {u"a", u"B", u"\u00e4", u"\u20ac", u"\U0001F600", u"-", u"'", u"o"};
  const std::u16string_view breaks[] = {u"\r\n", u"\n", u"\r", u"\u2028", u"\f"};
  std::u16string big;
  // Runs until the text has at least 3 * 2^19 = 1,572,864 UTF-16 units. Each line gets 1 to 7
  // pieces, so none is empty and a CR never meets the LF of a following break.
  while (big.size() < (std::size_t{3} << 19)) {
    for (unsigned k = 1 + rng() % 7; k-- > 0;) big += pieces[rng() % 8];
    big += breaks[rng() % 5];
  }
  texts.push_back(big);
  for (const std::u16string& text : texts) {
    const std::string bytes = *Utf8Of(text);
    for (const SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
      for (const char* locale : {"de_DE.UTF-8", "C"}) {
        for (const SortThreads threads : {SortThreads(), SortThreads(1), SortThreads(3, 2)}) {
          SCOPED_TRACE(::testing::Message()
                       << Narrow(text.substr(0, 40)) << ", " << locale << ", " << threads.count << " threads, "
                       << (order == SortOrder::Ascending ? "ascending" : "descending"));
          const SortOptions options{.order = order, .locale = locale, .threads = threads};
          // Only shows that both roads agree; what the right order is rests on the fixed examples.
          EXPECT_EQ(SortUtf8Text(bytes, options), *Utf8Of(SortText(text, options)));
        }
      }
    }
  }
}

// count copies of letter, for lines of many megabytes.
std::string Letters(std::size_t count, char letter) { return std::string(count, letter); }

// Keys of lines of many megabytes outgrow their first buffer: the window's
// roads (UTF-8 in place, UTF-16) on one thread and on two.
TEST(SortText, LongLines) {
  const std::string one = Letters(20'000'000, 'x') + "\na";
  const std::string three =
      Letters(15'000'000, 'c') + "\n" + Letters(15'000'000, 'b') + "\n" + Letters(15'000'000, 'a');
  struct Case {
    const std::string* text;
    std::string sorted;
  };
  const Case cases[] = {{&one, "a\r\n" + Letters(20'000'000, 'x') + "\r\n"},
                        {&three, Letters(15'000'000, 'a') + "\r\n" + Letters(15'000'000, 'b') + "\r\n" +
                                     Letters(15'000'000, 'c') + "\r\n"}};
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 2u}) {
      SCOPED_TRACE(::testing::Message() << c.text->size() << " bytes, " << threads << " threads");
      const SortOptions options{.locale = "de_DE.UTF-8", .threads = SortThreads(threads)};
      // EXPECT_TRUE on a comparison, since EXPECT_EQ would print both texts of many megabytes on a
      // failure.
      EXPECT_TRUE(SortUtf8Text(*c.text, options) == c.sorted);
      // Widens byte by byte, which is correct only because these texts are pure ASCII.
      const std::u16string wide(c.text->begin(), c.text->end());
      EXPECT_TRUE(SortText(wide, options) == std::u16string(c.sorted.begin(), c.sorted.end()));
    }
  }
}

// RLIMIT_NPROC binds root only once it has become another user: then no
// thread, or only some of the threads, can start, and the sort still ends
// with the same result as on one thread.
TEST(SortText, SameResultWhenThreadsCannotStart) {
  std::mt19937 rng(3);
  std::u16string text;
  for (int i = 0; i < 2000; ++i) {
    // Six characters to choose from: the hex escape ends at the hyphen, which is no hex digit.
    // Lines have 0 to 5 of them, so empty lines and copies occur.
    for (unsigned k = rng() % 6; k-- > 0;) text += u"aAbB\x00e4-"[rng() % 6];
    text += u"\r\n";
  }
  const std::u16string expected =
      SortText(text, {.order = SortOrder::Ascending, .locale = "de_DE.UTF-8", .threads = 1});
  const passwd* nobody = ::getpwnam("nobody");
  for (rlim_t limit : {1, 2, 3}) {
    SCOPED_TRACE(limit);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The limit and the change of user cannot simply be taken back, so they happen in a child and
    // end with it. The expected text was computed before and is there in the child's copy of the
    // memory.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      // The group has to change first, as the process may no longer do so once it has given up
      // root. A failure exits with 3, which the parent's check of the status reports.
      if (::geteuid() == 0 && nobody != nullptr && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
        ::_exit(3);
      const rlimit nproc{limit, limit};
      ::setrlimit(RLIMIT_NPROC, &nproc);
      std::string report;
      try {
        const SortOptions options{.order = SortOrder::Ascending, .locale = "de_DE.UTF-8", .threads = 4};
        report = SortText(text, options) == expected ? "same" : "different";
      } catch (const std::exception& e) {
        // Sends the message of the exception through the pipe, so that the parent's comparison
        // with "same" shows it.
        report = e.what();
      }
      [[maybe_unused]] auto n = ::write(fds[1], report.data(), report.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    // read returns 0 once no write end is open, which is why the parent has closed its own before.
    // Reading comes before waitpid, so the child cannot hang on a full pipe while the parent waits
    // for it.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED is false if a signal ended the child, for example after std::terminate.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(report, "same");
  }
}

}  // namespace
}  // namespace kelvaro
