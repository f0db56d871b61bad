/*
 * Checks the line list on tables of small texts: how SetText splits a text, how GetText joins the
 * lines again, and what index errors, edits, sorting and duplicate removal do to them. A table row
 * gets a list of its own, is filled through SetText and judged mainly by GetText, which ends each
 * line with CR LF even where the input had no final break.
 */
#include "lines/WideStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines/ListError.h"

namespace kelvaro {
namespace {

// Reads line by line because the joined text cannot show where a split fell: the lines a and b, or
// one line holding a CR LF between them, would both join to the same text.
std::vector<std::u16string> Lines(const TWideStringList& list) {
  std::vector<std::u16string> out;
  for (std::int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

TEST(WideStringList, SplitsAndJoins) {
  using std::u16string_view;
  struct Case {
    u16string_view text;
    std::vector<std::u16string> lines;
    u16string_view joined;
  };
  // CR LF is one break, but LF CR is two, so a\n\rb has an empty line in the middle. A break at
  // the end opens no further line. A NUL ends the text: of the six units in a\r\nb\0c only a and b
  // remain. Those rows give their length, since a view built from the bare literal would stop at
  // the NUL itself.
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
    TWideStringList list("C");
    // Old lines that survive the next SetText would show in the result, above all in the rows that
    // expect no lines.
    list.SetText(u"left over\r\nfrom before");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines);
    EXPECT_EQ(list.GetText(), c.joined);
    // Taking the buffer over splits the same way.
    TWideStringList owner("C");
    owner.SetText(u"left over\r\nfrom before");
    owner.SetText(std::u16string(c.text));
    EXPECT_EQ(Lines(owner), c.lines);
    EXPECT_EQ(owner.GetText(), c.joined);
  }
}

TEST(WideStringList, IndexOutsideTheListIsAnError) {
  struct Case {
    const char* operation;
    std::int32_t a, b;
    const char* message;
  };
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
    TWideStringList list("C");
    // Three lines make 0 to 2 the valid indexes, so 3 in the table is the first one past the end.
    list.SetText(u"x\r\ny\r\nz");
    const std::string op = c.operation;
    try {
      if (op == "get") list.Get(c.a);
      if (op == "delete") list.Delete(c.a);
      if (op == "exchange") list.Exchange(c.a, c.b);
      // Reached only when the call returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const ListError& e) {
      EXPECT_STREQ(e.what(), c.message);
      const std::runtime_error& base = e;
      EXPECT_STREQ(base.what(), c.message);
    }
    // A refused call must leave the lines and their order as they were.
    EXPECT_EQ(list.GetText(), u"x\r\ny\r\nz\r\n");
  }
  TWideStringList empty("C");
  EXPECT_THROW(empty.Get(0), ListError);
}

TEST(WideStringList, DeleteExchangeAndUpdateDepth) {
  TWideStringList list("C");
  list.SetText(u"a\r\nb\r\nc\r\nd");
  list.Exchange(0, 3);
  // Exchanging a line with itself is allowed and changes nothing.
  list.Exchange(1, 1);
  EXPECT_EQ(list.GetText(), u"d\r\nb\r\nc\r\na\r\n");
  list.Delete(1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetText(), u"d\r\nc\r\na\r\n");
  // The higher index goes first, so that 0 still means d afterwards and c is what remains.
  list.Delete(2);
  list.Delete(0);
  EXPECT_EQ(list.GetText(), u"c\r\n");

  EXPECT_EQ(list.UpdateDepth(), 0);
  list.BeginUpdate();
  list.BeginUpdate();
  EXPECT_EQ(list.UpdateDepth(), 2);
  list.EndUpdate();
  list.EndUpdate();
  EXPECT_EQ(list.UpdateDepth(), 0);
  EXPECT_EQ(list.GetText(), u"c\r\n");
}

TEST(WideStringList, SortsOnBothRoads) {
  struct Case {
    std::u16string_view text, sorted;
  };
  // Sort keeps duplicates, as both apple lines show. Lines differing only in case tie, and ties
  // may change places: a, A comes out as A, a, yet A, a comes out as a, A. The rows therefore pin
  // the exact moves of the sort, and a stable algorithm would fail them.
  const Case cases[] = {
      {u"pear\r\nApple\r\napple\r\n\r\nPear\r\napple",
       u"\r\napple\r\napple\r\nApple\r\npear\r\nPear\r\n"},
      {u"a\r\nb", u"a\r\nb\r\n"},
      {u"a\r\nA", u"A\r\na\r\n"},
      {u"A\r\na", u"a\r\nA\r\n"},
      {u"a\r\nA\r\na", u"a\r\nA\r\na\r\n"},
      {u"x", u"x\r\n"},
      {u"", u""},
  };
  for (LineComparison road : {&CompareLinesNT, &CompareLines9x}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
      TWideStringList list("de_DE.UTF-8", road);
      list.SetText(c.text);
      list.Sort();
      EXPECT_EQ(list.GetText(), c.sorted);
    }
  }
}

TEST(WideStringList, DeletesAdjacentCopiesOnly) {
  struct Case {
    std::u16string_view text, result;
  };
  // Copies must match exactly: a, A, a stays whole, and b followed by b with a trailing space
  // stays two lines. Equal lines that are not neighbours are kept.
  const Case cases[] = {
      {u"", u""},
      {u"x", u"x\r\n"},
      {u"x\r\nx\r\nx", u"x\r\n"},
      {u"a\r\nA\r\na", u"a\r\nA\r\na\r\n"},
      {u"\r\n\r\n\r\na\r\na\r\nb\r\nb ", u"\r\na\r\nb\r\nb \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TWideStringList list("C");
    list.SetText(c.text);
    list.DeleteAdjacentCopies();
    EXPECT_EQ(list.GetText(), c.result);
  }
}

}  // namespace
}  // namespace kelvaro
