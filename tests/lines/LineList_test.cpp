// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines/ListError.h"

namespace kelvaro {
namespace {

// Tests a list of lines that is filled from a text by splitting and turned back into one by
// joining. Most cases set a text, apply one operation and compare the joined text, in which each
// line ends in CR LF whatever break it had before. Splitting is checked line by line as well. The
// lists name their locale themselves, so the results don't depend on which locale the process runs
// under.
std::vector<std::u16string> Lines(const LineList& list) {
  std::vector<std::u16string> out;
  out.reserve(static_cast<std::size_t>(list.count()));
  for (std::int32_t i = 0; i < list.count(); ++i) out.push_back(list.get(i));
  return out;
}

TEST(LineList, SplitsAndJoins) {
  using std::u16string_view;
  struct Case {
    u16string_view text;
    std::vector<std::u16string> lines;
    u16string_view joined;
  };
  // CR LF counts as one break, but LF CR as two, so "a\n\rb" has an empty line in the middle. A
  // NUL ends the text: the two cases that hold one give their length (6 and 2), because a view
  // made from the bare literal would stop at the NUL by itself. A break at the end adds no empty
  // line.
  const Case cases[] = {
      {u"", {}, u""},
      {u"\r\n", {u""}, u"\r\n"},
      {u"a\r\nb", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\r\n", {u"a"}, u"a\r\n"},
      {u"a\r\n\r\n", {u"a", u""}, u"a\r\n\r\n"},
      {u"a\n\rb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
      {u"a\r\r\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
      {u"a\fb", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\vb", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\u2028b", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\u2029b", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\r\fb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
      {u"a\nb\rc", {u"a", u"b", u"c"}, u"a\r\nb\r\nc\r\n"},
      {u16string_view(u"a\r\nb\0c", 6), {u"a", u"b"}, u"a\r\nb\r\n"},
      {u16string_view(u"\0a", 2), {}, u""},
      {u"\n", {u""}, u"\r\n"},
      {u"\r", {u""}, u"\r\n"},
      {u"\r\n\r\n\r\n", {u"", u"", u""}, u"\r\n\r\n\r\n"},
      {u"a\tb \r\n", {u"a\tb "}, u"a\tb \r\n"},
      {u"\x00e4\xd83d\xde00", {u"\x00e4\xd83d\xde00"}, u"\x00e4\xd83d\xde00\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    LineList list("C");
    // The list is filled first, so a setText that appended or kept old entries would fail, above
    // all in the cases that expect no lines.
    list.setText(u"left over\r\nfrom before");
    list.setText(c.text);
    EXPECT_EQ(Lines(list), c.lines);
    EXPECT_EQ(list.text(), c.joined);
    // Taking the buffer over splits the same way.
    LineList owner("C");
    owner.setText(u"left over\r\nfrom before");
    // The temporary string matters: passing the view again would only repeat the check above.
    owner.setText(std::u16string(c.text));
    EXPECT_EQ(Lines(owner), c.lines);
    EXPECT_EQ(owner.text(), c.joined);
  }
}

TEST(LineList, IndexOutsideTheListIsAnError) {
  struct Case {
    const char* operation;
    std::int32_t a, b;
    const char* message;
  };
  // The list has three lines, so 3 is the first index past the end. For exchange the message names
  // the index that failed, and the first one when both are outside.
  const Case cases[] = {
      {"get", -1, 0, "List index out of bounds (-1)"},
      {"get", 3, 0, "List index out of bounds (3)"},
      {"delete", 3, 0, "List index out of bounds (3)"},
      {"delete", -5, 0, "List index out of bounds (-5)"},
      {"exchange", 0, 3, "List index out of bounds (3)"},
      {"exchange", -1, 0, "List index out of bounds (-1)"},
      // The first index is tested first.
      {"exchange", 7, -2, "List index out of bounds (7)"},
      {"exchange", -2, 7, "List index out of bounds (-2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.a));
    LineList list("C");
    list.setText(u"x\r\ny\r\nz");
    const std::string op = c.operation;
    try {
      if (op == "get") list.get(c.a);
      if (op == "delete") list.erase(c.a);
      if (op == "exchange") list.exchange(c.a, c.b);
      // Reached only when the operation did not throw.
      ADD_FAILURE() << "no error";
    } catch (const ListError& e) {
      EXPECT_STREQ(e.what(), c.message);
      // Binding to the base also checks at compile time that callers who catch std::runtime_error
      // get this error, with the same message.
      const std::runtime_error& base = e;
      EXPECT_STREQ(base.what(), c.message);
    }
    // A refused operation leaves the list as it was. For exchange(0, 3) this means that the valid
    // index must not be touched before the other is tested.
    EXPECT_EQ(list.text(), u"x\r\ny\r\nz\r\n");
  }
  LineList empty("C");
  EXPECT_THROW(empty.get(0), ListError);
}

// Erasing shifts the later lines down, so each index refers to the list as the previous step left
// it: d b c a, then d c a, then d c, then c. Exchanging an index with itself changes nothing.
TEST(LineList, EraseAndExchange) {
  LineList list("C");
  list.setText(u"a\r\nb\r\nc\r\nd");
  list.exchange(0, 3);
  list.exchange(1, 1);
  EXPECT_EQ(list.text(), u"d\r\nb\r\nc\r\na\r\n");
  list.erase(1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.text(), u"d\r\nc\r\na\r\n");
  list.erase(2);
  list.erase(0);
  EXPECT_EQ(list.text(), u"c\r\n");
}

TEST(LineList, Sorts) {
  struct Case {
    std::u16string_view text, sorted;
  };
  // Lines that differ only in case compare equal, and the sort is not stable: "a", "A" comes out
  // as "A", "a", and the other way round. The expected texts fix the order in which the sort
  // leaves equal lines, so a stable sort would fail here.
  const Case cases[] = {
      {u"pear\r\nApple\r\napple\r\n\r\nPear\r\napple", u"\r\napple\r\napple\r\nApple\r\npear\r\nPear\r\n"},
      {u"a\r\nb", u"a\r\nb\r\n"},
      {u"a\r\nA", u"A\r\na\r\n"},
      {u"A\r\na", u"a\r\nA\r\n"},
      {u"a\r\nA\r\na", u"a\r\nA\r\na\r\n"},
      {u"x", u"x\r\n"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    LineList list("de_DE.UTF-8");
    list.setText(c.text);
    list.sort();
    EXPECT_EQ(list.text(), c.sorted);
  }
}

// Entries moved before a sort no longer lie one after the other in the
// text: the sort still takes each line whole, as it does for a fresh list
// of the same lines.
TEST(LineList, SortsEntriesThatWereMoved) {
  struct Case {
    const char* name;
    void (*move)(LineList&);
  };
  const Case cases[] = {
      {"exchanged", [](LineList& l) { l.exchange(0, 3); }},
      {"erased", [](LineList& l) { l.erase(1); }},
      {"sorted before", [](LineList& l) { l.sort(); }},
      {"sorted before, in reverse",
       [](LineList& l) {
         l.sort();
         // Reverses the list by exchanges from both ends. Of the nine lines the middle one stays
         // where it is.
         for (std::int32_t i = 0, j = l.count() - 1; i < j; ++i, --j) l.exchange(i, j);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const EqualLines equal : {EqualLines::AsSorted, EqualLines::ByCodeUnits}) {
      LineList list("de_DE.UTF-8");
      // The breaks are one or two units long and the lines differ in length, so a line taken with
      // the wrong offset or length shows up in the result. A and a, bb and BB are there as lines
      // equal but for case.
      list.setText(u"cc-c\r\nA\nbb\rdddd\u2028a\fee\vBB\r\n\r\nf");
      c.move(list);
      LineList fresh("de_DE.UTF-8");
      // Must come before list is sorted: equal lines may end up in an order that depends on where
      // they started, so both lists have to start from the same one.
      fresh.setText(list.text());
      list.sort({}, equal);
      fresh.sort({}, equal);
      EXPECT_EQ(list.text(), fresh.text());
    }
  }
}

TEST(LineList, DeletesAdjacentCopiesOnly) {
  struct Case {
    std::u16string_view text, result;
  };
  // Copies are compared unit by unit: "a" and "A" stay apart, and so do "b" and "b " with its
  // space. The last case shrinks a run of three empty lines to one. Equal lines with another
  // between them both stay.
  const Case cases[] = {
      {u"", u""},
      {u"x", u"x\r\n"},
      {u"x\r\nx\r\nx", u"x\r\n"},
      {u"a\r\nA\r\na", u"a\r\nA\r\na\r\n"},
      {u"\r\n\r\n\r\na\r\na\r\nb\r\nb ", u"\r\na\r\nb\r\nb \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    LineList list("C");
    list.setText(c.text);
    list.deleteAdjacentCopies();
    EXPECT_EQ(list.text(), c.result);
  }
}

}  // namespace
}  // namespace kelvaro
