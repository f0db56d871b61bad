// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Editor.h"

#include <private/qguiapplication_p.h>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::literals;

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

std::u16string U(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

// Shows the code units, so that a failing row says what differs.
QByteArray Dump(std::u16string_view s) {
  // Printable ASCII stays as it is; any other unit becomes its hex value between angle brackets,
  // so CR LF reads as d and a, and a lone \xDCE4 as dce4. This shows units that a failure message
  // could not print.
  QByteArray out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F)
      out += char(c);
    else
      out += "<" + QByteArray::number(int(c), 16) + ">";
  }
  return out;
}

// Compares the dumps instead of the strings, so a failed check prints both sides unit by unit.
// Both arguments must turn into a std::u16string_view, so a QString goes through U() first.
#define COMPARE_U16(actual, expected) QCOMPARE(Dump(actual), Dump(expected))

// The caret at a UTF-16 position, reached with the keys a user would press.
void CaretTo(Editor& editor, int line, int rightPresses) {
  // Presses count characters, not UTF-16 units: a surrogate pair is passed with one Right.
  // Starting from Ctrl+Home makes the result independent of where the caret was and drops a
  // selection.
  QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < line; ++i) QTest::keyClick(&editor, Qt::Key_Down);
  QTest::keyClick(&editor, Qt::Key_Home);
  for (int i = 0; i < rightPresses; ++i) QTest::keyClick(&editor, Qt::Key_Right);
}

// The centre of the character at a byte position, in viewport coordinates.
QPoint PointOf(Editor& editor, long bytePos) {
  // One pixel right of the character's left edge, at half the line height: a click there puts the
  // caret in front of the character, not behind it. SCI_ positions count bytes, so with letters
  // beyond ASCII a UTF-16 offset would not do.
  const int x = int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, bytePos));
  const int y = int(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, bytePos));
  const int h = int(editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
  return {x + 1, y + h / 2};
}

}  // namespace

// Tests of the editor by itself, without the application's main window; each builds its own
// Editor, so no text or undo carries over. The _data functions fill the tables, and many of them
// have a Road column, an edit held as a function, so that one test body checks many ways to make a
// change. Texts are compared in UTF-16 units; the checks on layout and style speak to Scintilla in
// byte positions.
class EditorTest : public QObject {
  Q_OBJECT

 private slots:
  void init();

  void textRoundTrip_data();
  void textRoundTrip();
  void positions_data();
  void positions();
  void lineCount_data();
  void lineCount();
  void changedCount_data();
  void changedCount();
  void undoTwice_data();
  void undoTwice();
  void replaceUtf8Text_data();
  void replaceUtf8Text();
  void pasteRules_data();
  void pasteRules();
  void contextMenuEdits_data();
  void contextMenuEdits();
  void keysOfNoPlainEdit_data();
  void keysOfNoPlainEdit();
  void windowShortcutsPassThrough_data();
  void windowShortcutsPassThrough();
  void signalsFollowTheCaret();
  void drops();
  void fontRoundTrip_data();
  void fontRoundTrip();
  void assistiveToolsReadUtf16();
  void assistiveToolsHearEveryChange_data();
  void assistiveToolsHearEveryChange();
  void assistiveToolsEditAsTyping_data();
  void assistiveToolsEditAsTyping();
  void longLinesEditAsAnyOther();
  void longLinePiecesAreRemembered_data();
  void longLinePiecesAreRemembered();
  void longLinePiecesAreFull_data();
  void longLinePiecesAreFull();
  void longLinesStayInPiecesAfterAReplacement_data();
  void longLinesStayInPiecesAfterAReplacement();
  void longLinesFoundByTheirLength_data();
  void longLinesFoundByTheirLength();
  void longLineChangesAreLaidOutAsAWhole_data();
  void longLineChangesAreLaidOutAsAWhole();
  void undoOfAReplacementPutsTheCaretBack_data();
  void undoOfAReplacementPutsTheCaretBack();
  void strikeOutCrossesTheMiddle_data();
  void strikeOutCrossesTheMiddle();
  void underlineIsAsThickAsTheStrikeOut_data();
  void underlineIsAsThickAsTheStrikeOut();
};

// Runs before each test and each row. The clipboard is shared by the whole process, so a text left
// by one paste test can't leak into the next.
void EditorTest::init() { QApplication::clipboard()->clear(); }

// Two rows end at a NUL; the others expect the text unchanged. Some literals are split, as in
// "\x00DF" u"e", because a hex escape takes in each hex digit that follows it, and the e or b
// would become part of the number.
void EditorTest::textRoundTrip_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  auto row = [](const char* name, std::u16string_view in, std::u16string_view out) {
    QTest::newRow(name) << Q(in) << Q(out);
  };
  // clang-format off
  row("empty", u"", u"");
  row("crlf lines", u"b\r\na\r\n", u"b\r\na\r\n");
  row("only a break", u"\r\n", u"\r\n");
  row("bmp", u"Gr\x00F6\x00DF" u"e \x20AC \xFFFD", u"Gr\x00F6\x00DF" u"e \x20AC \xFFFD");
  row("non-bmp pair", u"x\xD83D\xDE00y", u"x\xD83D\xDE00y");
  row("file byte E4", u"a\xDCE4" u"b", u"a\xDCE4" u"b");
  row("file bytes that spell UTF-8", u"\xDCC3\xDCA4", u"\xDCC3\xDCA4");
  row("file bytes 80 and FF", u"\xDC80\xDCFF\xDCBF\xDCC0", u"\xDC80\xDCFF\xDCBF\xDCC0");
  // A surrogate without its partner is no valid text but must survive all the same: alone, at the
  // end, in the wrong order, or below the range \xDC80 to \xDCFF that the file bytes take.
  row("lone high", u"a\xD800" u"b", u"a\xD800" u"b");
  row("lone high at end", u"a\xDBFF", u"a\xDBFF");
  row("low before high", u"\xDC00\xD800", u"\xDC00\xD800");
  row("low below file bytes", u"\xDC41", u"\xDC41");
  // The sv suffix keeps the full length of the literal with its NUL. Without it the view would
  // stop at the NUL by itself, and the row would pass without the editor cutting anything.
  row("NUL cuts", u"ab\0cd"sv, u"ab");
  row("NUL first", u"\0ab"sv, u"");
  // clang-format on
}

void EditorTest::textRoundTrip() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  Editor editor;
  editor.setWholeText(U(in));
  COMPARE_U16(editor.wholeText(), U(out));
  QCOMPARE(editor.isEmpty(), out.isEmpty());
  // And back out through a selection.
  editor.selectEverything();
  COMPARE_U16(editor.selectedText16(), U(out));
  QCOMPARE(editor.selLength(), int(out.size()));
}

void EditorTest::positions_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("right");
  QTest::addColumn<int>("shiftRight");
  QTest::addColumn<int>("selStart");
  QTest::addColumn<int>("selLength");
  QTest::addColumn<int>("lineStart");
  auto row = [](const char* name, std::u16string_view text, int line, int right, int shiftRight, int start, int length,
                int lineStart) {
    QTest::newRow(name) << Q(text) << line << right << shiftRight << start << length << lineStart;
  };
  // clang-format off
  row("start", u"ab\r\ncd", 0, 0, 0, 0, 0, 0);
  row("second line", u"ab\r\ncd", 1, 1, 0, 5, 0, 4);
  row("tab on third line", u"a\r\nb\r\n\tx", 2, 1, 0, 7, 0, 6);
  row("pair counts two", u"\xD83D\xDE00x\r\n\xD83D\xDE00y", 1, 1, 1, 7, 1, 5);
  row("pair selected", u"a\xD83D\xDE00" u"b", 0, 1, 1, 1, 2, 0);
  row("file byte counts one", u"\xDCE4\xDCFC\r\nx", 1, 1, 0, 5, 0, 4);
  row("wide surrogate counts one", u"\xD800\r\n\xDC80\r\nab", 2, 1, 1, 7, 1, 6);
  row("empty last line", u"a\r\nb\r\n", 2, 0, 0, 6, 0, 6);
  row("umlauts", u"\x00E4\x00F6\r\n\x00FC\x00DFx", 1, 2, 1, 6, 1, 4);
  // clang-format on
}

void EditorTest::positions() {
  QFETCH(QString, text);
  QFETCH(int, line);
  QFETCH(int, right);
  QFETCH(int, shiftRight);
  QFETCH(int, selStart);
  QFETCH(int, selLength);
  QFETCH(int, lineStart);
  Editor editor;
  editor.setWholeText(U(text));
  CaretTo(editor, line, right);
  for (int i = 0; i < shiftRight; ++i) QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
  QCOMPARE(editor.selStart(), selStart);
  QCOMPARE(editor.selLength(), selLength);
  QCOMPARE(editor.lineFromPosition(editor.selStart()), line);
  QCOMPARE(editor.lineStart(line), lineStart);
  QCOMPARE(editor.lineFromPosition(lineStart), line);
  // The same selection made backwards has the same start.
  if (shiftRight > 0) {
    // Made from the far end, the selection has its caret in front of its anchor, so selStart()
    // must give the lower of the two and not the anchor.
    CaretTo(editor, line, right + shiftRight);
    for (int i = 0; i < shiftRight; ++i) QTest::keyClick(&editor, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(editor.selStart(), selStart);
    QCOMPARE(editor.selLength(), selLength);
  }
  // Past the end: the last line; a line that does not exist has no start.
  QCOMPARE(editor.lineFromPosition(int(text.size()) + 10), editor.rawLineCount() - 1);
  QCOMPARE(editor.lineStart(editor.rawLineCount()), -1);
}

// The raw count is the number of breaks plus one, so the empty text has one line. The count for
// the sort leaves out the last line when it is empty: "a" with two breaks is 3 raw and 2 for the
// sort, the empty text 1 and 0. An empty line in the middle counts in both.
void EditorTest::lineCount_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("raw");
  QTest::addColumn<int>("forSort");
  QTest::newRow("empty") << "" << 1 << 0;
  QTest::newRow("a") << "a" << 1 << 1;
  QTest::newRow("a CRLF") << "a\r\n" << 2 << 1;
  QTest::newRow("CRLF") << "\r\n" << 2 << 1;
  QTest::newRow("a CRLF b") << "a\r\nb" << 2 << 2;
  QTest::newRow("a CRLF CRLF") << "a\r\n\r\n" << 3 << 2;
  QTest::newRow("a CRLF b CRLF") << "a\r\nb\r\n" << 3 << 2;
  QTest::newRow("empty middle line") << "a\r\n\r\nb" << 3 << 3;
}

void EditorTest::lineCount() {
  QFETCH(QString, text);
  QFETCH(int, raw);
  QFETCH(int, forSort);
  Editor editor;
  editor.setWholeText(U(text));
  QCOMPARE(editor.rawLineCount(), raw);
  QCOMPARE(editor.lineCountForSort(), forSort);
}

using Road = std::function<void(Editor&)>;
// Qt Test keeps column values by their meta type, so a type needs this declaration before the
// first addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(EditorFont)

void EditorTest::changedCount_data() {
  // The count is how often changed() is sent: one for an edit even if it both deletes and inserts,
  // and none when the text ends up equal to what it was.
  QTest::addColumn<Road>("road");
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("after");
  // Each road starts from "ab" CR LF "cd" with the caret at the end, the
  // clipboard holding "X".
  auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
    return Road([k, m](Editor& editor) { QTest::keyClick(&editor, k, m); });
  };
  auto selectFirst = [](Editor& editor) {
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
  };
  // clang-format off
  QTest::newRow("typing") << Road([](Editor& m) { QTest::keyClicks(&m, "x"); }) << 1 << "ab\r\ncdx";
  QTest::newRow("typing over a selection") << Road([&](Editor& m) {
    selectFirst(m);
    QTest::keyClicks(&m, "x");
  }) << 1 << "xb\r\ncd";
  QTest::newRow("backspace") << key(Qt::Key_Backspace) << 1 << "ab\r\nc";
  QTest::newRow("delete over a break") << Road([](Editor& m) {
    QTest::keyClick(&m, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&m, Qt::Key_End);
    QTest::keyClick(&m, Qt::Key_Delete);
  }) << 1 << "abcd";
  QTest::newRow("enter") << key(Qt::Key_Return) << 1 << "ab\r\ncd\r\n";
  QTest::newRow("tab") << key(Qt::Key_Tab) << 1 << "ab\r\ncd\t";
  // Tab types over the selection like any letter: both lines give way to one tab character instead
  // of being indented.
  QTest::newRow("tab over lines") << Road([](Editor& m) {
    m.selectEverything();
    QTest::keyClick(&m, Qt::Key_Tab);
  }) << 1 << "\t";
  QTest::newRow("undo") << Road([](Editor& m) {
    QTest::keyClicks(&m, "x");
    m.undoOnce();
  }) << 2 << "ab\r\ncd";
  QTest::newRow("undo with nothing to undo") << Road([](Editor& m) { m.undoOnce(); }) << 0 << "ab\r\ncd";
  QTest::newRow("cut") << Road([&](Editor& m) {
    selectFirst(m);
    m.cutSelection();
  }) << 1 << "b\r\ncd";
  QTest::newRow("cut nothing") << Road([](Editor& m) { m.cutSelection(); }) << 0 << "ab\r\ncd";
  QTest::newRow("shift+del cuts") << Road([&](Editor& m) {
    selectFirst(m);
    QTest::keyClick(&m, Qt::Key_Delete, Qt::ShiftModifier);
  }) << 1 << "b\r\ncd";
  QTest::newRow("paste") << Road([](Editor& m) { m.pasteClipboard(); }) << 1 << "ab\r\ncdX";
  QTest::newRow("paste over a selection") << Road([&](Editor& m) {
    selectFirst(m);
    m.pasteClipboard();
  }) << 1 << "Xb\r\ncd";
  QTest::newRow("shift+ins pastes") << key(Qt::Key_Insert, Qt::ShiftModifier) << 1 << "ab\r\ncdX";
  QTest::newRow("replace, differing") << Road([](Editor& m) { m.setWholeText(u"cd\r\nab"); }) << 1 << "cd\r\nab";
  QTest::newRow("replace, equal") << Road([](Editor& m) { m.setWholeText(u"ab\r\ncd"); }) << 0 << "ab\r\ncd";
  // What counts is the text up to the NUL, and that equals the old text, so nothing is signalled.
  // The sv suffix carries the part behind the NUL into the call.
  QTest::newRow("replace, equal up to a NUL") << Road([](Editor& m) { m.setWholeText(u"ab\r\ncd\0x"sv); }) << 0
                                             << "ab\r\ncd";
  QTest::newRow("replace with a text given away, differing")
      << Road([](Editor& m) { m.setWholeText(std::u16string(u"cd\r\n\u00E4b")); }) << 1 << "cd\r\n\u00E4b";
  QTest::newRow("replace with a text given away, equal")
      << Road([](Editor& m) { m.setWholeText(std::u16string(u"ab\r\ncd")); }) << 0 << "ab\r\ncd";
  QTest::newRow("replace with a text given away, equal up to a NUL")
      << Road([](Editor& m) { m.setWholeText(std::u16string(u"ab\r\ncd\0x"sv)); }) << 0 << "ab\r\ncd";
  QTest::newRow("replace in UTF-8, differing")
      << Road([](Editor& m) { m.replaceUtf8Text([](std::string_view) { return std::string("cd\r\n\xC3\xA4" "b"); }); })
      << 1 << "cd\r\n\u00E4b";
  QTest::newRow("replace in UTF-8, equal")
      << Road([](Editor& m) { m.replaceUtf8Text([](std::string_view t) { return std::string(t); }); }) << 0
      << "ab\r\ncd";
  // The length 8 is given by hand: six bytes of text with its break, the NUL and the "x". Built
  // from the pointer alone, the string would end at the NUL and the row would be no different from
  // a plain equal text.
  QTest::newRow("replace in UTF-8, equal up to a NUL")
      << Road([](Editor& m) { m.replaceUtf8Text([](std::string_view) { return std::string("ab\r\ncd\0x", 8); }); })
      << 0 << "ab\r\ncd";
  QTest::newRow("select all") << Road([](Editor& m) { m.selectEverything(); }) << 0 << "ab\r\ncd";
  QTest::newRow("copy") << Road([](Editor& m) {
    m.selectEverything();
    m.copySelection();
    QTest::keyClick(&m, Qt::Key_Insert, Qt::ControlModifier);
  }) << 0 << "ab\r\ncd";
  QTest::newRow("font") << Road([](Editor& m) {
    EditorFont f = m.editorFont();
    f.bold = true;
    f.strikeOut = true;
    m.setEditorFont(f);
  }) << 0 << "ab\r\ncd";
  // The one row whose text changes without a signal, which is why the test compares the text apart
  // from the count.
  QTest::newRow("clear without notify") << Road([](Editor& m) { m.clearWithoutNotify(); }) << 0 << "";
  QTest::newRow("caret keys") << Road([](Editor& m) {
    QTest::keyClick(&m, Qt::Key_Left);
    QTest::keyClick(&m, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&m, Qt::Key_Home, Qt::ControlModifier);
  }) << 0 << "ab\r\ncd";
  // clang-format on
}

void EditorTest::changedCount() {
  QFETCH(Road, road);
  QFETCH(int, count);
  QFETCH(QString, after);
  Editor editor;
  editor.setWholeText(u"ab\r\ncd");
  // With the undo buffer emptied, the road "undo with nothing to undo" truly finds nothing. The
  // caret then goes to the end, because replacing the text left it at the start.
  editor.emptyUndoBuffer();
  QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
  QApplication::clipboard()->setText(QStringLiteral("X"));
  // Each notification must already see the new text.
  QStringList seen;
  // Reads the text inside the signal rather than after the road, so a changed() sent before the
  // edit is finished shows up in seen. For the undo row the first entry still ends in "cdx" and
  // the last in "cd".
  connect(&editor, &Editor::changed, this, [&] { seen << Q(editor.wholeText()); });
  road(editor);
  QCOMPARE(int(seen.size()), count);
  if (count > 0) QCOMPARE(seen.back(), after);
  COMPARE_U16(editor.wholeText(), U(after));
}

void EditorTest::undoTwice_data() {
  QTest::addColumn<Road>("edit");
  QTest::addColumn<QString>("edited");
  QTest::addColumn<QString>("undone");
  // clang-format off
  QTest::newRow("typing") << Road([](Editor& m) { QTest::keyClicks(&m, "xy"); }) << "a\r\nbxy" << "a\r\nb";
  QTest::newRow("replacement") << Road([](Editor& m) { m.setWholeText(u"b\r\na\r\n"); }) << "b\r\na\r\n"
                               << "a\r\nb";
  QTest::newRow("replacement given away") << Road([](Editor& m) {
    m.setWholeText(std::u16string(u"b\r\na\r\n"));
  }) << "b\r\na\r\n" << "a\r\nb";
  QTest::newRow("replacement in UTF-8") << Road([](Editor& m) {
    m.replaceUtf8Text([](std::string_view) { return std::string("b\r\n\xC3\xA4\r\n"); });
  }) << "b\r\n\u00E4\r\n" << "a\r\nb";
  // The replacement's undo is gone with the next change.
  QTest::newRow("typing after a replacement") << Road([](Editor& m) {
    // The replacement leaves the caret at the start, so the "x" lands in front of the "b". One
    // undo goes back to the replaced text, not to the text from before the replacement.
    m.setWholeText(u"b\r\na\r\n");
    QTest::keyClicks(&m, "x");
  }) << "xb\r\na\r\n" << "b\r\na\r\n";
  QTest::newRow("paste") << Road([](Editor& m) {
    QApplication::clipboard()->setText(QStringLiteral("P"));
    m.pasteClipboard();
  }) << "a\r\nbP" << "a\r\nb";
  QTest::newRow("cut") << Road([](Editor& m) {
    m.selectEverything();
    m.cutSelection();
  }) << "" << "a\r\nb";
  // Moving the caret with Home ends the first run of typing, so "x" and "y" are two steps. One
  // undo takes back the "y" alone, and the next brings it back instead of reaching for the "x".
  QTest::newRow("second edit, one level") << Road([](Editor& m) {
    QTest::keyClicks(&m, "x");
    QTest::keyClick(&m, Qt::Key_Home);
    QTest::keyClicks(&m, "y");
  }) << "a\r\nybx" << "a\r\nbx";
  // clang-format on
}

void EditorTest::undoTwice() {
  QFETCH(Road, edit);
  QFETCH(QString, edited);
  QFETCH(QString, undone);
  Editor editor;
  editor.setWholeText(u"a\r\nb");
  editor.emptyUndoBuffer();
  QVERIFY(!editor.canUndo());
  QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
  edit(editor);
  QCOMPARE(Q(editor.wholeText()), edited);
  QVERIFY(editor.canUndo());
  const QString before = Q(editor.wholeText());
  editor.undoOnce();
  QVERIFY(editor.canUndo());
  QCOMPARE(Q(editor.wholeText()), undone);
  // The undo of the undo, and so on: it toggles between the two texts.
  for (int i = 0; i < 3; ++i) {
    editor.undoOnce();
    QCOMPARE(Q(editor.wholeText()), before);
    QVERIFY(editor.canUndo());
    editor.undoOnce();
    QCOMPARE(Q(editor.wholeText()), undone);
  }
  editor.emptyUndoBuffer();
  QVERIFY(!editor.canUndo());
}

void EditorTest::replaceUtf8Text_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("utf8");  // what make is given; empty: make is not called
  QTest::newRow("two, three and four bytes") << QString::fromUtf16(u"\u00E4\r\n\u20AC\r\n\U0001F600")
                                             << QByteArray("\xC3\xA4\r\n\xE2\x82\xAC\r\n\xF0\x9F\x98\x80");
  // The unit \xDCE4 stands for a byte that is no UTF-8 on its own, so the text can't be handed
  // over as well-formed UTF-8; the same holds for the lone surrogates below.
  QTest::newRow("an undecodable file byte") << QString::fromUtf16(u"a\r\n\xDCE4") << QByteArray();
  QTest::newRow("a lone high surrogate") << QString::fromUtf16(u"a\r\n\xD800") << QByteArray();
  QTest::newRow("a lone low surrogate") << QString::fromUtf16(u"\xDC41\r\na") << QByteArray();
}

void EditorTest::replaceUtf8Text() {
  // Only a text of well-formed UTF-8 takes this road; any other stays as it is.
  QFETCH(QString, text);
  QFETCH(QByteArray, utf8);
  Editor editor;
  editor.setWholeText(U(text));
  editor.emptyUndoBuffer();
  QSignalSpy changed(&editor, &Editor::changed);
  QByteArray given;
  bool called = false;
  // The answer tells whether make was called. When it is false, the text, the undo state and the
  // signal count must be as if replaceUtf8Text() had not been called.
  const bool taken = editor.replaceUtf8Text([&](std::string_view t) {
    called = true;
    given = QByteArray(t.data(), qsizetype(t.size()));
    return std::string("z\r\n");
  });
  QCOMPARE(taken, !utf8.isEmpty());
  QCOMPARE(called, taken);
  QCOMPARE(given, utf8);
  QCOMPARE(changed.count(), taken ? 1 : 0);
  COMPARE_U16(editor.wholeText(), taken ? std::u16string(u"z\r\n") : U(text));
  QCOMPARE(editor.canUndo(), taken);
  if (taken) {
    editor.undoOnce();
    COMPARE_U16(editor.wholeText(), U(text));
  }
}

// The brackets are the text before the paste, and the caret stands between them, so each result
// shows where the pasted text begins and ends.
void EditorTest::pasteRules_data() {
  QTest::addColumn<QString>("clip");
  QTest::addColumn<QString>("after");
  // clang-format off
  QTest::newRow("LF") << "a\nb" << "[a\r\nb]";
  QTest::newRow("CR") << "a\rb" << "[a\r\nb]";
  QTest::newRow("CRLF") << "a\r\nb" << "[a\r\nb]";
  // CR directly before LF is one break. In LF CR each stands alone and they give two breaks; in CR
  // CR LF the first CR is one and the CR LF the other.
  QTest::newRow("LF CR") << "a\n\rb" << "[a\r\n\r\nb]";
  QTest::newRow("CR CR LF") << "a\r\r\nb" << "[a\r\n\r\nb]";
  QTest::newRow("trailing CR") << "a\r" << "[a\r\n]";
  // The paste stops at the NUL and drops the "b"; the closing bracket was in the editor already
  // and stays.
  QTest::newRow("NUL ends the text") << Q(u"a\0b"sv) << "[a]";
  QTest::newRow("file byte") << Q(u"\xDCE4\xDC80") << Q(u"[\xDCE4\xDC80]");
  // clang-format on
}

void EditorTest::pasteRules() {
  QFETCH(QString, clip);
  QFETCH(QString, after);
  Editor editor;
  editor.setWholeText(u"[]");
  CaretTo(editor, 0, 1);
  QApplication::clipboard()->setText(clip);
  editor.pasteClipboard();
  QCOMPARE(Q(editor.wholeText()), after);
  // And a copy gives the text back as it stands in the editor.
  editor.selectEverything();
  editor.copySelection();
  QCOMPARE(QApplication::clipboard()->text(), after);
}

// Each row starts from "abcx" with the "x" selected and "X" on the clipboard. The entries must
// match the menu's texts letter for letter, the & before the underlined letter included. Undo
// gives "ab" because "cx" was typed as one step.
void EditorTest::contextMenuEdits_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("after");
  QTest::addColumn<int>("count");
  // clang-format off
  QTest::newRow("undo") << "&Rückgängig" << "ab" << 1;
  QTest::newRow("cut") << "&Ausschneiden" << "abc" << 1;
  QTest::newRow("copy") << "&Kopieren" << "abcx" << 0;
  QTest::newRow("paste") << "&Einfügen" << "abcX" << 1;
  QTest::newRow("delete") << "&Löschen" << "abc" << 1;
  QTest::newRow("select all") << "Alles &markieren" << "abcx" << 0;
  // clang-format on
}

void EditorTest::contextMenuEdits() {
  QFETCH(QString, entry);
  QFETCH(QString, after);
  QFETCH(int, count);
  Editor editor;
  editor.show();
  editor.setWholeText(u"ab");
  editor.emptyUndoBuffer();
  QTest::keyClick(&editor, Qt::Key_End);
  QTest::keyClicks(&editor, "cx");
  QTest::keyClick(&editor, Qt::Key_Left, Qt::ShiftModifier);  // "x" selected
  QApplication::clipboard()->setText(QStringLiteral("X"));
  QSignalSpy spy(&editor, &Editor::changed);
  bool found = false;
  // Queued before the event, because the menu holds up sendEvent() until it is closed. The timer
  // runs in the menu's event loop, triggers the entry if it is there and enabled, and closes the
  // menu in any case, so a missing entry fails at found instead of hanging.
  QTimer::singleShot(0, this, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      if (a->text() == entry && a->isEnabled()) {
        found = true;
        a->trigger();
      }
    }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), editor.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(editor.viewport(), &event);
  QVERIFY(found);
  QCOMPARE(Q(editor.wholeText()), after);
  QCOMPARE(int(spy.count()), count);
}

// Among these are keys that Scintilla binds to edits of its own, such as Ctrl+D and Ctrl+L, and
// keys that belong to the window, such as Ctrl+Z. On an editor alone they must leave text, caret,
// selection, clipboard and zoom as they were.
void EditorTest::keysOfNoPlainEdit_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("mods");
  QTest::addColumn<bool>("selection");
  const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
  QTest::newRow("duplicate Ctrl+D") << int(Qt::Key_D) << ctrl << true;
  QTest::newRow("line cut Ctrl+L") << int(Qt::Key_L) << ctrl << true;
  QTest::newRow("line delete Ctrl+Shift+L") << int(Qt::Key_L) << (ctrl | shift) << true;
  QTest::newRow("transpose Ctrl+T") << int(Qt::Key_T) << ctrl << true;
  QTest::newRow("line copy Ctrl+Shift+T") << int(Qt::Key_T) << (ctrl | shift) << true;
  QTest::newRow("lower case Ctrl+U") << int(Qt::Key_U) << ctrl << true;
  QTest::newRow("upper case Ctrl+Shift+U") << int(Qt::Key_U) << (ctrl | shift) << true;
  QTest::newRow("redo Ctrl+Y") << int(Qt::Key_Y) << ctrl << true;
  QTest::newRow("redo Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << true;
  QTest::newRow("undo Alt+Backspace") << int(Qt::Key_Backspace) << alt << true;
  QTest::newRow("word delete Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl << true;
  QTest::newRow("line delete Ctrl+Shift+Delete") << int(Qt::Key_Delete) << (ctrl | shift) << true;
  QTest::newRow("zoom Ctrl++") << int(Qt::Key_Plus) << ctrl << true;
  QTest::newRow("zoom Ctrl+-") << int(Qt::Key_Minus) << ctrl << true;
  // Runs without a selection: a typed letter replaces a selection in either mode, so overtyping
  // would go unseen. With the bare caret before the "d", inserting gives "cyd" and overtyping
  // would give "cy".
  QTest::newRow("overtype Insert") << int(Qt::Key_Insert) << 0 << false;
  QTest::newRow("paragraph Ctrl+]") << int(Qt::Key_BracketRight) << ctrl << true;
  QTest::newRow("window's Ctrl+Z") << int(Qt::Key_Z) << ctrl << true;
  QTest::newRow("window's Ctrl+X") << int(Qt::Key_X) << ctrl << true;
  QTest::newRow("window's Ctrl+C") << int(Qt::Key_C) << ctrl << true;
  QTest::newRow("window's Ctrl+V") << int(Qt::Key_V) << ctrl << true;
  QTest::newRow("window's Ctrl+A") << int(Qt::Key_A) << ctrl << true;
  QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << true;
}

void EditorTest::keysOfNoPlainEdit() {
  QFETCH(int, key);
  QFETCH(int, mods);
  QFETCH(bool, selection);
  Editor editor;
  editor.setWholeText(u"ab\r\ncd");
  QTest::keyClicks(&editor, "x");  // something to undo
  CaretTo(editor, 1, 1);
  if (selection) QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  const int zoom = int(editor.SendScintilla(QsciScintillaBase::SCI_GETZOOM));
  QSignalSpy spy(&editor, &Editor::changed);
  QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(mods));
  QTest::keyClicks(&editor, "y");  // after Insert: still inserting, not overtyping
  QCOMPARE(Q(editor.wholeText()), selection ? QStringLiteral("xab\r\ncy") : QStringLiteral("xab\r\ncyd"));
  QCOMPARE(int(spy.count()), 1);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
  QCOMPARE(int(editor.SendScintilla(QsciScintillaBase::SCI_GETZOOM)), zoom);
  // Nor does the wheel zoom.
  QWheelEvent wheel(QPointF(5, 5), QPointF(editor.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(editor.viewport(), &wheel);
  QCOMPARE(int(editor.SendScintilla(QsciScintillaBase::SCI_GETZOOM)), zoom);
}

void EditorTest::windowShortcutsPassThrough_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("mods");
  const int ctrl = Qt::ControlModifier;
  for (auto [name, k] : {std::pair{"Ctrl+Z", Qt::Key_Z},
                         {"Ctrl+X", Qt::Key_X},
                         {"Ctrl+C", Qt::Key_C},
                         {"Ctrl+V", Qt::Key_V},
                         {"Ctrl+A", Qt::Key_A},
                         {"Ctrl+N", Qt::Key_N},
                         {"Ctrl+O", Qt::Key_O},
                         {"Ctrl+S", Qt::Key_S},
                         {"Ctrl+F", Qt::Key_F}}) {
    QTest::newRow(name) << int(k) << ctrl;
  }
  QTest::newRow("F1") << int(Qt::Key_F1) << 0;
  QTest::newRow("F5") << int(Qt::Key_F5) << 0;
  QTest::newRow("F6") << int(Qt::Key_F6) << 0;
}

void EditorTest::windowShortcutsPassThrough() {
  QFETCH(int, key);
  QFETCH(int, mods);
  QMainWindow window;
  auto* editor = new Editor(&window);
  window.setCentralWidget(editor);
  auto* action = new QAction(&window);
  action->setShortcut(QKeySequence(key | mods));
  window.addAction(action);
  QSignalSpy fired(action, &QAction::triggered);
  window.show();
  // A window's shortcut fires while that window is active, so the key has to wait for this.
  QVERIFY(QTest::qWaitForWindowActive(&window));
  editor->setFocus();
  editor->setWholeText(u"ab");
  // With the whole text selected and "clip" waiting, an editor that handled the key itself would
  // show it: Ctrl+X would empty the text, Ctrl+V would put "clip" there and Ctrl+C would overwrite
  // the clipboard.
  editor->selectEverything();
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(mods));
  QCOMPARE(int(fired.count()), 1);
  QCOMPARE(Q(editor->wholeText()), QStringLiteral("ab"));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
}

void EditorTest::signalsFollowTheCaret() {
  Editor editor;
  editor.resize(300, 200);
  editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&editor));
  editor.setWholeText(u"abc\r\ndef\r\nghi");
  // The lists hold selStart() at the moment of each signal, so they show that the caret has
  // already moved when a listener is called.
  QList<int> downs, ups, keys;
  connect(&editor, &Editor::mouseDown, this, [&] { downs << editor.selStart(); });
  connect(&editor, &Editor::mouseUp, this, [&] { ups << editor.selStart(); });
  connect(&editor, &Editor::keyUp, this, [&] { keys << editor.selStart(); });
  const long e = long(editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1UL)) + 1;  // "e"
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, PointOf(editor, e));
  QCOMPARE(downs, QList<int>{6});
  QCOMPARE(ups, QList<int>{6});
  // Just the number of signals is checked here. The right click leaves the caret at 6, as the next
  // step shows: Down leads to 11, one unit into the line that starts at 10, which it would not do
  // from position 1.
  QTest::mouseClick(editor.viewport(), Qt::RightButton, {}, PointOf(editor, 1));
  QCOMPARE(int(downs.size()), 2);
  QTest::keyClick(&editor, Qt::Key_Down);
  QCOMPARE(keys, QList<int>{11});
  QTest::keyClick(&editor, Qt::Key_Shift);
  QCOMPARE(int(keys.size()), 2);
}

void EditorTest::drops() {
  Editor editor;
  editor.resize(300, 200);
  editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&editor));
  editor.setWholeText(u"ab");
  QList<QList<QUrl>> dropped;
  connect(&editor, &Editor::urlsDropped, this, [&](const QList<QUrl>& urls) { dropped << urls; });
  QSignalSpy changedSpy(&editor, &Editor::changed);
  const QPoint at = PointOf(editor, 1);

  // The whole course of a drag: enter and move come before the drop, as they do when a user drags,
  // and let the editor say whether it takes the data. The result is whether the drop event was
  // accepted.
  auto drop = [&](QMimeData* mime) {
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &move);
    QDropEvent dropEvent(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &dropEvent);
    return dropEvent.isAccepted();
  };

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.txt")});
  // A drag of files can carry text besides the URLs. The URLs must win: one signal with both
  // files, and the text not inserted.
  files.setText(QStringLiteral("/tmp/a.txt"));
  QVERIFY(drop(&files));
  QCOMPARE(int(dropped.size()), 1);
  QCOMPARE(int(dropped[0].size()), 2);
  QCOMPARE(Q(editor.wholeText()), QStringLiteral("ab"));
  QCOMPARE(int(changedSpy.count()), 0);

  QMimeData text;
  text.setText(QStringLiteral("x\ny"));
  // Dropped on the "b", so between the two letters. The LF becomes CR LF as in a paste, no URL
  // signal is sent, and the insertion is one change.
  drop(&text);
  QCOMPARE(int(dropped.size()), 1);
  QCOMPARE(Q(editor.wholeText()), QStringLiteral("ax\r\nyb"));
  QCOMPARE(int(changedSpy.count()), 1);
}

void EditorTest::fontRoundTrip_data() {
  QTest::addColumn<EditorFont>("font");
  EditorFont plain;
  plain.face = QStringLiteral("DejaVu Sans");
  QTest::newRow("plain") << plain;
  EditorFont all = plain;
  all.face = QStringLiteral("DejaVu Serif");
  all.pointSize = 14;
  all.bold = all.italic = all.underline = all.strikeOut = true;
  // Three different channel values, so that a mix-up of red and blue between Qt and Scintilla
  // would show.
  all.color = QColor(0x80, 0x00, 0x40);
  all.writingSystem = QFontDatabase::Greek;
  QTest::newRow("every attribute") << all;
  EditorFont strike = plain;
  strike.strikeOut = true;
  QTest::newRow("strike-out alone") << strike;
}

void EditorTest::fontRoundTrip() {
  QFETCH(EditorFont, font);
  Editor editor;
  editor.setWholeText(u"ab\r\ncd");
  editor.setEditorFont(font);
  QVERIFY(editor.editorFont() == font);
  // The editor shows it: the style has it (strike-out: strikeOutCrossesTheMiddle).
  char face[256] = {};
  editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, face);
  QCOMPARE(QString::fromUtf8(face), font.face);
  QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, 0UL) != 0, font.bold);
  QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, 0UL) != 0, font.italic);
  QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETUNDERLINE, 0UL) != 0, font.underline);
  QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0UL), long(font.pointSize));
  // Scintilla keeps a colour with red in the lowest byte: 0x80, 0x00, 0x40 comes back as 0x400080,
  // and the shifts by 0, 8 and 16 take out red, green and blue.
  const long fore = editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 0UL);
  QCOMPARE(QColor(int(fore & 0xFF), int((fore >> 8) & 0xFF), int((fore >> 16) & 0xFF)), font.color);
}

void EditorTest::assistiveToolsReadUtf16() {
  // The editor's own text interface: offsets in UTF-16 units, a pair
  // counting two and a line break two; lines found around any offset.
  Editor editor;
  editor.setWholeText(u"a\xD834\xDD1E\r\nzwei\r\n\xDCE4");
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&editor);
  QVERIFY(face);
  QAccessibleTextInterface* text = face->textInterface();
  QVERIFY(text);
  QCOMPARE(face->role(), QAccessible::EditableText);
  QCOMPARE(text->characterCount(), 12);
  QCOMPARE(text->text(1, 3), Q(u"\xD834\xDD1E"));
  struct Row {
    int offset;
    QAccessible::TextBoundaryType type;
    std::u16string_view expected;
    int start, end;
  };
  // The offset lies inside the expected piece, not always at its start: 6 and 7 are the "w" and
  // "e" of "zwei", which runs from 5 to 9. A line takes its CR LF with it. The CharBoundary at 1
  // gives both halves of the pair, so its end is 3.
  const Row rows[] = {
      {0, QAccessible::LineBoundary, u"a\xD834\xDD1E\r\n", 0, 5},
      {6, QAccessible::LineBoundary, u"zwei\r\n", 5, 11},
      {11, QAccessible::LineBoundary, u"\xDCE4", 11, 12},
      {7, QAccessible::WordBoundary, u"zwei", 5, 9},
      {6, QAccessible::CharBoundary, u"w", 6, 7},
      {1, QAccessible::CharBoundary, u"\xD834\xDD1E", 1, 3},
  };
  for (const Row& row : rows) {
    int start = -1, end = -1;
    const QString got = text->textAtOffset(row.offset, row.type, &start, &end);
    const QByteArray where = "offset " + QByteArray::number(row.offset) + " type " + QByteArray::number(int(row.type)) +
                             ": " + Dump(U(got)) + " at " + QByteArray::number(start) + ".." + QByteArray::number(end);
    QVERIFY2(got == Q(row.expected) && start == row.start && end == row.end, where);
  }
  int start = -1, end = -1;
  QCOMPARE(text->textAfterOffset(1, QAccessible::LineBoundary, &start, &end), QStringLiteral("zwei\r\n"));
  QCOMPARE(text->textBeforeOffset(7, QAccessible::LineBoundary, &start, &end), Q(u"a\xD834\xDD1E\r\n"));
  text->setSelection(0, 5, 9);
  QCOMPARE(editor.selStart(), 5);
  QCOMPARE(editor.selLength(), 4);
  QCOMPARE(text->selectionCount(), 1);
  text->setCursorPosition(3);
  QCOMPARE(text->cursorPosition(), 3);
  QCOMPARE(editor.selStart(), 3);
}

namespace {

// What a screen reader's side of the bridge receives, as it receives it.
struct Heard {
  QAccessible::Event type;
  int offset;
  QString removed, inserted;
};
// Static because the handler given to Qt is a bare function pointer and can carry no object. Each
// new Listener empties the list.
std::vector<Heard>& HeardEvents() {
  static std::vector<Heard> heard;
  return heard;
}
// Copies what it needs out of the event and keeps no pointer to it, since the list is read after
// the event is gone. Events of other types, such as moves of the caret, are passed over.
void Hear(QAccessibleEvent* e) {
  if (e->type() == QAccessible::TextInserted) {
    auto* t = static_cast<QAccessibleTextInsertEvent*>(e);
    HeardEvents().push_back({e->type(), t->changePosition(), {}, t->textInserted()});
  } else if (e->type() == QAccessible::TextRemoved) {
    auto* t = static_cast<QAccessibleTextRemoveEvent*>(e);
    HeardEvents().push_back({e->type(), t->changePosition(), t->textRemoved(), {}});
  } else if (e->type() == QAccessible::TextUpdated) {
    auto* t = static_cast<QAccessibleTextUpdateEvent*>(e);
    HeardEvents().push_back({e->type(), t->changePosition(), t->textRemoved(), t->textInserted()});
  }
}

// Listens while it lives, as an attached screen reader does.
class Listener {
 public:
  // The handler goes in and the list is emptied before the platform side is switched on, so
  // nothing from an earlier row is left in it. The destructor goes the other way round and puts
  // the previous handler back.
  Listener() : previous_(QAccessible::installUpdateHandler(Hear)) {
    HeardEvents().clear();
    platform()->setActive(true);
  }
  ~Listener() {
    platform()->setActive(false);
    QAccessible::installUpdateHandler(previous_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // The listener's copy of the text, the events applied in order; empty
  // when an event does not fit the copy.
  static std::optional<QString> rebuild(QString text) {
    // Example: from "abc", a removal of "b" at 1 gives "ac", then an insertion of "xy" at 1 gives
    // "axyc". The offsets refer to the text as the events before have left it, so the order
    // matters.
    for (const Heard& h : HeardEvents()) {
      // The removed text must be the very text the copy has at that place; the same length is not
      // enough. An event that fails this ends the rebuilding, since later offsets would mean
      // nothing.
      if (h.offset < 0 || h.offset + h.removed.size() > text.size() ||
          text.mid(h.offset, h.removed.size()) != h.removed)
        return std::nullopt;
      text.replace(h.offset, h.removed.size(), h.inserted);
    }
    return text;
  }

 private:
  // What a bridge to a screen reader switches on when one attaches.
  static QPlatformAccessibility* platform() { return QGuiApplicationPrivate::platformIntegration()->accessibility(); }
  QAccessible::UpdateHandler previous_;
};

}  // namespace

void EditorTest::assistiveToolsHearEveryChange_data() {
  QTest::addColumn<Road>("edit");
  QTest::addColumn<int>("updates");  // whole replacements, each one event
  // The caret starts after the pair on the second line.
  // clang-format off
  QTest::newRow("typing") << Road([](Editor& m) {
    QTest::keyClicks(&m, "H");
    // One letter of two bytes in UTF-8 but of one UTF-16 unit, so an offset or length told in
    // bytes would show.
    QTest::sendKeyEvent(QTest::KeyAction::Click, &m, Qt::Key_Udiaeresis, QStringLiteral("\u00FC"), Qt::NoModifier);
  }) << 0;
  QTest::newRow("return") << Road([](Editor& m) { QTest::keyClick(&m, Qt::Key_Return); }) << 0;
  QTest::newRow("backspace over the pair") << Road([](Editor& m) { QTest::keyClick(&m, Qt::Key_Backspace); }) << 0;
  QTest::newRow("typing over a selection") << Road([](Editor& m) {
    QTest::keyClick(&m, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(&m, "xy");
  }) << 0;
  QTest::newRow("paste of two lines") << Road([](Editor& m) {
    QApplication::clipboard()->setText(QStringLiteral("p\nq"));
    m.pasteClipboard();
  }) << 0;
  QTest::newRow("cut") << Road([](Editor& m) {
    QTest::keyClick(&m, Qt::Key_Up, Qt::ShiftModifier);
    m.cutSelection();
  }) << 0;
  QTest::newRow("undo of typing") << Road([](Editor& m) {
    QTest::keyClicks(&m, "xy");
    m.undoOnce();
    m.undoOnce();
  }) << 0;
  QTest::newRow("replacement") << Road([](Editor& m) { m.setWholeText(u"b\r\n\xD834\xDD1E\r\n"); }) << 1;
  QTest::newRow("replacement in UTF-8") << Road([](Editor& m) {
    m.replaceUtf8Text([](std::string_view) { return std::string("\xC3\xA4\r\nz\r\n"); });
  }) << 1;
  QTest::newRow("replacement, undo, redo") << Road([](Editor& m) {
    m.setWholeText(u"z\r\n");
    m.undoOnce();
    m.undoOnce();
  }) << 3;
  QTest::newRow("a file read in") << Road([](Editor& m) { m.loadWholeText(std::u16string(u"neu\r\n")); }) << 1;
  // Emptying sends no changed(), but a listener must still hear that the text is gone; it comes as
  // a removal, not as an update.
  QTest::newRow("emptied") << Road([](Editor& m) { m.clearWithoutNotify(); }) << 0;
  // clang-format on
}

void EditorTest::assistiveToolsHearEveryChange() {
  // Each change is told in UTF-16 offsets with its text, so that a listener
  // that applies the events in order holds the editor's text; a whole
  // replacement is one update, however long the text.
  QFETCH(Road, edit);
  QFETCH(int, updates);
  Editor editor;
  editor.show();
  editor.setWholeText(
      u"a\u00E4\r\n\xD83D\xDE00"
      u"b\xD83D\xDE00");
  editor.emptyUndoBuffer();
  CaretTo(editor, 1, 2);
  const QString before = Q(editor.wholeText());
  const Listener listener;
  edit(editor);
  QVERIFY(!HeardEvents().empty() || Q(editor.wholeText()) == before);
  const std::optional<QString> rebuilt = Listener::rebuild(before);
  QVERIFY2(rebuilt, "an event does not fit the text the listener holds");
  COMPARE_U16(U(*rebuilt), editor.wholeText());
  const auto told = std::count_if(HeardEvents().begin(), HeardEvents().end(),
                                  [](const Heard& h) { return h.type == QAccessible::TextUpdated; });
  QCOMPARE(int(told), updates);
  // A replacement must not add insertions or removals to its update; a listener would apply the
  // change twice.
  if (updates > 0) QCOMPARE(int(HeardEvents().size()), updates);
}

void EditorTest::assistiveToolsEditAsTyping_data() {
  QTest::addColumn<Road>("edit");
  QTest::addColumn<QString>("after");
  auto face = [](Editor& m) { return QAccessible::queryAccessibleInterface(&m)->editableTextInterface(); };
  // clang-format off
  QTest::newRow("insert after the pair") << Road([face](Editor& m) { face(m)->insertText(3, QStringLiteral("x")); })
                                         << QString::fromUtf16(u"a\xD834\xDD1Ex\r\nb");
  // Treated as a paste is: the LF becomes CR LF, and the text ends at the NUL, so the "r" is
  // dropped.
  QTest::newRow("insert with a bare LF and a NUL") << Road([face](Editor& m) {
    face(m)->insertText(0, QStringLiteral("p\nq") + QChar(0) + QStringLiteral("r"));
  }) << QString::fromUtf16(u"p\r\nqa\xD834\xDD1E\r\nb");
  QTest::newRow("delete the line break") << Road([face](Editor& m) { face(m)->deleteText(3, 5); })
                                         << QString::fromUtf16(u"a\xD834\xDD1E" u"b");
  QTest::newRow("replace all") << Road([face](Editor& m) { face(m)->replaceText(0, 6, QStringLiteral("neu")); })
                               << QStringLiteral("neu");
  // The end 99 is drawn back to the text's length 6, so just the "b" at 5 is replaced.
  QTest::newRow("offsets past the end") << Road([face](Editor& m) { face(m)->replaceText(5, 99, QStringLiteral("c")); })
                                        << QString::fromUtf16(u"a\xD834\xDD1E\r\nc");
  // clang-format on
}

void EditorTest::assistiveToolsEditAsTyping() {
  // An assistive tool's edits are the user's: line ends made CR LF, one undo
  // step, changed() told.
  QFETCH(Road, edit);
  QFETCH(QString, after);
  Editor editor;
  editor.setWholeText(u"a\xD834\xDD1E\r\nb");
  editor.emptyUndoBuffer();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&editor);
  QVERIFY(face->editableTextInterface());
  QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Liste"));
  QVERIFY(!face->text(QAccessible::Description).isEmpty());
  QSignalSpy changed(&editor, &Editor::changed);
  edit(editor);
  COMPARE_U16(editor.wholeText(), U(after));
  QCOMPARE(changed.count(), 1);
  editor.undoOnce();
  COMPARE_U16(editor.wholeText(), std::u16string(u"a\xD834\xDD1E\r\nb"));
}

void EditorTest::longLinesEditAsAnyOther() {
  // A file with a long line is held in a document of its own kind; the text,
  // its positions, CR LF on Return, typing and undo are as in any other, and
  // a short file read in after it is again as any other.
  std::u16string line;
  while (line.size() < 100000) line += u"K\u00E4se, \xD83D\xDE00 Apfel, ";
  const std::u16string text = u"eins\r\n" + line + u"\r\nzwei";
  Editor editor;
  editor.show();
  editor.loadWholeText(std::u16string(text));
  COMPARE_U16(editor.wholeText(), text);
  QCOMPARE(editor.rawLineCount(), 3);
  // Six units for "eins" and its break, the long line, then two for its own break. The long line
  // holds letters of one, two and four bytes, so counting bytes instead of units would be far off.
  QCOMPARE(editor.lineStart(2), int(6 + line.size() + 2));
  CaretTo(editor, 1, 0);
  QTest::keyClick(&editor, Qt::Key_End);
  QCOMPARE(editor.selStart(), int(6 + line.size()));
  QTest::keyClicks(&editor, "xy");
  QTest::keyClick(&editor, Qt::Key_Return);
  // The one Return gives the first CR LF; the second was there before "zwei". The undo below takes
  // back "xy" and the Return together.
  COMPARE_U16(editor.wholeText(), u"eins\r\n" + line + u"xy\r\n\r\nzwei");
  editor.undoOnce();
  COMPARE_U16(editor.wholeText(), text);
  editor.loadWholeText(std::u16string(u"a\r\nb"));
  QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&editor, Qt::Key_Return);
  COMPARE_U16(editor.wholeText(), std::u16string(u"a\r\nb\r\n"));
  QCOMPARE(editor.lineStart(2), 6);
}

void EditorTest::longLinePiecesAreRemembered_data() {
  // A word list on one line, and lines with no place to cut but between
  // characters of one, two, three and four bytes.
  QTest::addColumn<QString>("repeated");
  QTest::addColumn<bool>("words");  // pieces end after a word's separators
  QTest::newRow("words and commas") << QStringLiteral("K\u00E4se, Apfel, Zitronenbaumbl\u00FCte, ") << true;
  QTest::newRow("words and tabs") << QStringLiteral("eins\tzwei\t") << true;
  // No separator occurs in this line or in the three rows after it, so a piece may end between any
  // two characters and the check on separators is off.
  QTest::newRow("one long word") << QStringLiteral("Donaudampfschifffahrt") << false;
  QTest::newRow("two-byte letters") << QStringLiteral("\u00E4\u00F6\u00FC") << false;
  QTest::newRow("three-byte letters") << QStringLiteral("\u6F22\u5B57") << false;
  QTest::newRow("four-byte letters") << QStringLiteral("a\U0001F600") << false;
}

void EditorTest::longLinePiecesAreRemembered() {
  // Scintilla remembers the widths of pieces under 30 bytes only: a long
  // line is in such pieces, each whole characters, so that a key measures
  // only what it changed.
  QFETCH(QString, repeated);
  QFETCH(bool, words);
  QString line;
  while (line.size() < 40000) line += repeated;
  Editor editor;
  editor.loadWholeText(line.toStdU16String());
  const std::string bytes = line.toStdString();
  std::size_t from = 0;
  int longest = 0;
  QStringList bad;
  // A piece is a run of equal style bytes, and from is its start. The loop goes one past the last
  // byte, so that i == bytes.size() closes the last piece as well; the checks inside need a byte
  // at i and therefore leave that case out.
  for (std::size_t i = 1; i <= bytes.size(); ++i) {
    if (i < bytes.size() && editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i, 0L) ==
                                editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, from, 0L))
      continue;
    longest = std::max(longest, int(i - from));
    if (i < bytes.size() && (uchar(bytes[i]) & 0xC0) == 0x80)
      bad << QStringLiteral("cut inside a character at %1").arg(i);
    // A piece that starts with a blank, comma or tab has been cut off from the word or the
    // separators in front of it.
    if (words && i < bytes.size() && std::string_view(" ,\t").find(bytes[i]) != std::string_view::npos)
      bad << QStringLiteral("cut inside separators at %1").arg(i);
    from = i;
  }
  // Two neighbouring pieces with the same style byte would count as one here and come out too
  // long, so the test also demands that the style changes from piece to piece.
  QVERIFY2(longest < 30, qPrintable(QStringLiteral("a piece of %1 bytes").arg(longest)));
  QVERIFY2(bad.isEmpty(), qPrintable(bad.mid(0, 3).join(u',')));
}

void EditorTest::longLinePiecesAreFull_data() {
  // Each piece of a long line costs Scintilla a look-up on every key, so
  // short words or runs of separators must not make the pieces short.
  QTest::addColumn<QString>("repeated");
  QTest::newRow("words and commas") << QStringLiteral("K\u00E4se, Apfel, Zitronenbaumbl\u00FCte, ");
  QTest::newRow("short words") << QStringLiteral("ab, ");
  // A run of 45 blanks is longer than a piece may be, so a cut has to fall inside it, and still
  // the pieces must not turn out short.
  QTest::newRow("long runs of spaces") << QStringLiteral("Wort") + QString(45, u' ');
  QTest::newRow("three-byte letters") << QStringLiteral("\u6F22\u5B57");
  QTest::newRow("four-byte letters") << QStringLiteral("a\U0001F600");
}

void EditorTest::longLinePiecesAreFull() {
  QFETCH(QString, repeated);
  QString line;
  while (line.size() < 40000) line += repeated;
  Editor editor;
  editor.loadWholeText(line.toStdU16String());
  const auto size = std::size_t(line.toUtf8().size());
  std::size_t pieces = 1;
  for (std::size_t i = 1; i < size; ++i)
    if (editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i, 0L) !=
        editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i - 1, 0L))
      ++pieces;
  // At least 20 bytes a piece on average: a line of 40000 bytes may have 2000 pieces at most.
  // Together with the limit under 30 in the test before, this bounds the cutting from both sides.
  QVERIFY2(pieces * 20 <= size, qPrintable(QStringLiteral("%1 pieces for %2 bytes").arg(pieces).arg(size)));
}

namespace {

// Byte position of the character start at or after a byte offset.
long CharStart(Editor& m, long at) {
  using SB = QsciScintillaBase;
  // One step back and one forward lands on a character start. With a four-byte letter at bytes 10
  // to 13, offset 12 goes back to 10 and on to 14, while offset 10 goes to the character before
  // and returns to 10.
  return long(
      m.SendScintilla(SB::SCI_POSITIONAFTER, std::size_t(m.SendScintilla(SB::SCI_POSITIONBEFORE, std::size_t(at)))));
}

// x of a byte position from the start of its line.
int XInLine(Editor& m, long pos) {
  using SB = QsciScintillaBase;
  // Both x values shift alike when the view is scrolled sideways, so their difference doesn't
  // depend on it, and two views with different scroll positions can be compared.
  const long line = long(m.SendScintilla(SB::SCI_LINEFROMPOSITION, std::size_t(pos)));
  const long start = long(m.SendScintilla(SB::SCI_POSITIONFROMLINE, std::size_t(line)));
  return int(m.SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, pos)) -
         int(m.SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, start));
}

struct Step {
  const char* what;
  Road edit;
};
using Steps = std::vector<Step>;

}  // namespace

Q_DECLARE_METATYPE(Steps)

void EditorTest::longLineChangesAreLaidOutAsAWhole_data() {
  // A change to a long line is laid out in place, keeping the positions of
  // the text around it: after every edit each character must stand where a
  // layout of the whole line from scratch puts it.
  QTest::addColumn<QString>("repeated");
  QTest::addColumn<bool>("italic");
  QTest::addColumn<Steps>("steps");
  using SB = QsciScintillaBase;
  const auto at = [](double share) {
    return Road([share](Editor& m) {
      m.SendScintilla(SB::SCI_GOTOPOS,
                      std::size_t(CharStart(m, long(double(m.SendScintilla(SB::SCI_GETLENGTH)) * share))));
    });
  };
  const auto keys = [](const char* text) {
    return Road([text](Editor& m) {
      for (QChar c : QString::fromUtf8(text))
        QTest::sendKeyEvent(QTest::KeyAction::Click, &m, Qt::Key_unknown, QString(c), Qt::NoModifier);
    });
  };
  const auto key = [](Qt::Key k, int times = 1) {
    return Road([k, times](Editor& m) {
      for (int i = 0; i < times; ++i) QTest::keyClick(&m, k);
    });
  };
  const auto paste = [](const char* text) {
    return Road([text](Editor& m) {
      QApplication::clipboard()->setText(QString::fromUtf8(text));
      m.pasteClipboard();
    });
  };
  // The order is part of the test, as each step starts from the text and caret the one before
  // left. "paste undone" needs "tab pasted" just before it, and "line joined" takes back the break
  // of "line broken".
  const Steps steps = {
      {"end",
       Road([](Editor& m) { m.SendScintilla(SB::SCI_GOTOPOS, m.SendScintilla(SB::SCI_GETLINEENDPOSITION, 1UL)); })},
      {"typed at the end", keys("xyz")},
      {"two deleted at the end", key(Qt::Key_Backspace, 2)},
      {"start", Road([](Editor& m) { m.SendScintilla(SB::SCI_GOTOLINE, 1UL); })},
      {"typed at the start", keys("ab")},
      {"deleted after the caret", key(Qt::Key_Delete)},
      {"middle", at(0.5)},
      {"umlaut typed", keys("\xC3\xBC")},
      {"letter typed", keys("Q")},
      {"one deleted", key(Qt::Key_Backspace)},
      {"selection across pieces typed over", Road([](Editor& m) {
         // From a third of the way in, about 100 bytes. With pieces of under 30 bytes each, the
         // edit takes out whole pieces that lie between two cut ones.
         const long from = CharStart(m, long(m.SendScintilla(SB::SCI_GETLENGTH)) / 3);
         m.SendScintilla(SB::SCI_SETSEL, std::size_t(from), CharStart(m, from + 100));
         QTest::keyClicks(&m, QStringLiteral("w"));
       })},
      {"tab pasted", paste("p\tq")},
      {"paste undone", Road([](Editor& m) { m.undoOnce(); })},
      {"near the end", at(0.98)},
      {"typed near the end", keys("Mm")},
      {"line broken", key(Qt::Key_Return)},
      {"line joined", key(Qt::Key_Backspace)},
  };
  QTest::newRow("words and commas") << QStringLiteral("K\u00E4se, Apfel, Zitronenbaumbl\u00FCte, ") << false << steps;
  QTest::newRow("italic") << QStringLiteral("K\u00E4se, Apfel, Zitronenbaumbl\u00FCte, ") << true << steps;
  QTest::newRow("words and tabs") << QStringLiteral("eins\tzwei\t") << false << steps;
  QTest::newRow("four-byte letters") << QStringLiteral("a\U0001F600") << false << steps;
  QTest::newRow("one long word") << QStringLiteral("Donaudampfschifffahrt") << false << steps;
  // Edits anywhere in the line: text with tabs, separators and letters of
  // every length typed over a selection of up to 40 bytes, or nothing.
  std::mt19937 random(26);
  // The engine above has a fixed seed, so a failing sequence can be run again. No letters over a
  // selection is a plain deletion, and no letters over nothing leaves the text as it is.
  Steps edits;
  for (int i = 0; i < 60; ++i) {
    const double share = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    const int selected = std::uniform_int_distribution<int>(0, 40)(random);
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n)
      text += std::vector<std::string>{"a", "\t", " ", ",", "\xC3\xBC", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"}[std::size_t(
          std::uniform_int_distribution<int>(0, 6)(random))];
    edits.push_back({"a random edit", Road([share, selected, text](Editor& m) {
                       const long length = long(m.SendScintilla(SB::SCI_GETLINEENDPOSITION, 1UL));
                       const long start = long(m.SendScintilla(SB::SCI_POSITIONFROMLINE, 1UL));
                       const long from = CharStart(m, start + long(double(length - start) * share));
                       m.SendScintilla(SB::SCI_SETSEL, std::size_t(from),
                                       std::min(length, CharStart(m, from + selected)));
                       m.SendScintilla(SB::SCI_REPLACESEL, 0UL, text.c_str());
                     })});
  }
  QTest::newRow("random edits") << QStringLiteral("K\u00E4se, Apfel, Zitronenbaumbl\u00FCte, ") << false << edits;
}

void EditorTest::longLineChangesAreLaidOutAsAWhole() {
  QFETCH(QString, repeated);
  QFETCH(bool, italic);
  QFETCH(Steps, steps);
  using SB = QsciScintillaBase;
  QString line;
  while (line.size() < 40000) line += repeated;
  Editor editor;
  editor.resize(500, 300);
  editor.show();
  editor.loadWholeText((QStringLiteral("Kopf\r\n") + line + QStringLiteral("\r\nFu\u00DF")).toStdU16String());
  EditorFont font = editor.editorFont();
  font.italic = italic;
  editor.setEditorFont(font);
  // The same document in a second view, laid out anew for every look.
  Editor fresh;
  fresh.setEditorFont(font);
  fresh.resize(500, 300);
  fresh.show();
  const auto document = editor.SendScintilla(SB::SCI_GETDOCPOINTER);
  // Both views show one document, so each edit made through editor is also in fresh, and just the
  // layouts can differ.
  fresh.SendScintilla(SB::SCI_SETDOCPOINTER, 0UL, long(document));
  editor.SendScintilla(SB::SCI_GOTOLINE, 1UL);
  for (const Step& step : steps) {
    step.edit(editor);
    // Lets the first view paint, so that it lays out the change in place as it would on screen.
    QApplication::processEvents();
    const long caret = long(editor.SendScintilla(SB::SCI_GETCURRENTPOS));
    const long length = long(editor.SendScintilla(SB::SCI_GETLENGTH));
    // Turning the layout cache off and on again throws away what fresh had laid out. Without it
    // the second view could keep positions from the step before, and the comparison would no
    // longer be with a layout from scratch.
    fresh.SendScintilla(SB::SCI_SETLAYOUTCACHE, SB::SC_CACHE_NONE);
    fresh.SendScintilla(SB::SCI_SETLAYOUTCACHE, SB::SC_CACHE_CARET);
    QStringList wrong;
    for (long pos = 0; pos <= length && wrong.size() < 3;) {
      const int a = XInLine(editor, pos), b = XInLine(fresh, pos);
      // One pixel of difference is let through, since both x values are whole numbers and may be
      // rounded apart.
      if (std::abs(a - b) > 1) wrong << QStringLiteral("byte %1: x %2, from scratch %3").arg(pos).arg(a).arg(b);
      const long next = long(editor.SendScintilla(SB::SCI_POSITIONAFTER, std::size_t(pos)));
      // At the end of the document the position after is the position itself; without this the
      // loop would stand still there.
      if (next <= pos) break;
      // Looks at each character within 200 bytes of the caret or of the document's end, and
      // elsewhere at one in about 37 bytes, so that a line of 40000 bytes is not asked for
      // position by position after each step.
      pos = std::abs(pos - caret) < 200 || length - pos < 200 ? next : CharStart(editor, pos + 37);
    }
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QString::fromUtf8(step.what) + QStringLiteral(": ") + wrong.join(QStringLiteral(", "))));
  }
}

void EditorTest::longLinesStayInPiecesAfterAReplacement_data() {
  // A sort, its undo, or any other replacement of the whole text gives the
  // new text style 0: its long lines must be cut into pieces again, or every
  // key on them is measured from scratch.
  QTest::addColumn<bool>("longBefore");  // the text before had a long line
  QTest::addColumn<Road>("replace");
  QTest::addColumn<bool>("undo");
  QTest::addColumn<int>("longLines");  // after it
  // Turns the whole text round and adds a line of 40000 "z". The text before had one long line or
  // none, so afterwards there are two or one.
  const Road utf16 = [](Editor& m) {
    std::u16string t = m.wholeText();
    std::reverse(t.begin(), t.end());
    m.setWholeText(t + u"\r\n" + std::u16string(40000, u'z'));
  };
  const Road utf8 = [](Editor& m) {
    m.replaceUtf8Text(
        [](std::string_view t) { return std::string(t.rbegin(), t.rend()) + "\r\n" + std::string(40000, 'z'); });
  };
  QTest::newRow("UTF-16 road") << true << utf16 << false << 2;
  QTest::newRow("UTF-8 road") << true << utf8 << false << 2;
  QTest::newRow("undone") << true << utf8 << true << 1;
  QTest::newRow("a first long line") << false << utf16 << false << 1;
  QTest::newRow("a first long line, UTF-8 road") << false << utf8 << false << 1;
  QTest::newRow("a first long line undone") << false << utf16 << true << 0;
}

void EditorTest::longLinesStayInPiecesAfterAReplacement() {
  QFETCH(bool, longBefore);
  QFETCH(Road, replace);
  QFETCH(bool, undo);
  QFETCH(int, longLines);
  using SB = QsciScintillaBase;
  QString line;
  while (line.size() < 40000) line += QStringLiteral("K\u00E4se, Apfel, ");
  // Declared before the editor, so it runs after the editor is destroyed: the busy cursor must be
  // gone by then. A check at the end of the body would come too early, and this one also runs when
  // a failed check returns before the end.
  const auto gone = qScopeGuard([] { QVERIFY(!QApplication::overrideCursor()); });
  Editor editor;
  editor.loadWholeText(
      (QStringLiteral("eins\r\nzwei\r\n") + (longBefore ? line : QStringLiteral("drei"))).toStdU16String());
  replace(editor);
  if (undo) editor.undoOnce();
  QStringList bad;
  int found = 0;
  for (long l = 0; l < long(editor.SendScintilla(SB::SCI_GETLINECOUNT)); ++l) {
    const long start = long(editor.SendScintilla(SB::SCI_POSITIONFROMLINE, std::size_t(l)));
    const long end = long(editor.SendScintilla(SB::SCI_GETLINEENDPOSITION, std::size_t(l)));
    if (end - start < 32L * 1024) continue;
    ++found;
    long from = start;
    for (long i = start + 1; i <= end && bad.isEmpty(); ++i) {
      if (i < end && editor.SendScintilla(SB::SCI_GETSTYLEAT, std::size_t(i)) ==
                         editor.SendScintilla(SB::SCI_GETSTYLEAT, std::size_t(from)))
        continue;
      if (i - from >= 30)
        bad << QStringLiteral("line %1: a piece of %2 bytes at %3").arg(l).arg(i - from).arg(from - start);
      from = i;
    }
  }
  QCOMPARE(found, longLines);
  QVERIFY2(bad.isEmpty(), qPrintable(bad.join(u',')));
  // The first drawing measures the pieces under the busy cursor, which
  // goes with the editor even when it was never drawn.
  if (longLines > 0) QVERIFY(QApplication::overrideCursor());
}

void EditorTest::longLinesFoundByTheirLength_data() {
  // A line of more than 32 KiB before its line feed, its CR included, is
  // held with style bytes, wherever it is in the text.
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("styled");
  // One byte apart around 32 KiB. The first string with its CR makes exactly 32768 bytes and stays
  // within the limit, the second makes 32769 and passes it. A last line has no CR, so there it
  // takes one letter more.
  const QString a = QString(32767, u'a'), b = QString(32768, u'a');
  QString many;
  for (int i = 0; i < 20000; ++i) many += QStringLiteral("Zeile\r\n");
  QTest::newRow("32 KiB with its CR") << a + QStringLiteral("\r\nb") << false;
  QTest::newRow("a byte more") << b + QStringLiteral("\r\nb") << true;
  QTest::newRow("last line of 32 KiB") << QStringLiteral("x\r\n") + b << false;
  QTest::newRow("last line a byte longer") << QStringLiteral("x\r\n") + b + u'a' << true;
  QTest::newRow("after many short lines") << many + b + QStringLiteral("\r\n") + many << true;
  QTest::newRow("many short lines") << many + a + QStringLiteral("\r\n") + many << false;
  // 16385 letters make 32770 bytes: the length in bytes decides, not the number of characters.
  QTest::newRow("two-byte letters") << QString(16385, u'\u00E4') << true;
}

void EditorTest::longLinesFoundByTheirLength() {
  QFETCH(QString, text);
  QFETCH(bool, styled);
  using SB = QsciScintillaBase;
  Editor editor;
  editor.loadWholeText(text.toStdU16String());
  // The option SC_DOCUMENTOPTION_STYLES_NONE means a document without style bytes, so a zero here
  // says that they are kept.
  QCOMPARE((editor.SendScintilla(SB::SCI_GETDOCUMENTOPTIONS) & SB::SC_DOCUMENTOPTION_STYLES_NONE) == 0, styled);
  // Loading and replacing must choose alike. The short text in between makes the second call a
  // real change; otherwise it would meet an equal text and do nothing.
  editor.setWholeText(u"kurz");
  editor.setWholeText(text.toStdU16String());
  QCOMPARE((editor.SendScintilla(SB::SCI_GETDOCUMENTOPTIONS) & SB::SC_DOCUMENTOPTION_STYLES_NONE) == 0, styled);
}

void EditorTest::undoOfAReplacementPutsTheCaretBack_data() {
  QTest::addColumn<Road>("replace");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("presses");  // of Right, from the line's start
  const Road utf16 = [](Editor& m) {
    std::u16string t = m.wholeText();
    std::reverse(t.begin(), t.end());
    m.setWholeText(t);
  };
  const Road utf8 = [](Editor& m) {
    m.replaceUtf8Text([](std::string_view t) { return std::string(t.rbegin(), t.rend()); });
  };
  QTest::newRow("far down, UTF-16 road") << utf16 << 2900 << 3;
  QTest::newRow("far down, UTF-8 road") << utf8 << 2900 << 3;
  QTest::newRow("after a pair, UTF-8 road") << utf8 << 1500 << 7;
  QTest::newRow("at the start") << utf8 << 0 << 0;
  // The last line, "Zeile 9", has seven characters; the two presses beyond them leave the caret at
  // the end.
  QTest::newRow("at the end of the last line") << utf16 << 2999 << 9;
}

void EditorTest::undoOfAReplacementPutsTheCaretBack() {
  // The replacement puts the caret at the start; its undo puts it back
  // where it was, in sight; the undo of that goes back to where it was in
  // the replaced text.
  QFETCH(Road, replace);
  QFETCH(int, line);
  QFETCH(int, presses);
  std::u16string text;
  for (int i = 0; i < 3000; ++i)
    text += (i == 1500 ? u"Kr\xD83D\xDE00ge " : u"Zeile ") + U(QString::number(i % 10)) + (i < 2999 ? u"\r\n" : u"");
  Editor editor;
  editor.resize(400, 300);
  editor.show();
  editor.setWholeText(text);
  editor.emptyUndoBuffer();
  CaretTo(editor, line, presses);
  const int caret = editor.selStart();
  QCOMPARE(editor.lineFromPosition(caret), line);
  replace(editor);
  QCOMPARE(editor.selStart(), 0);
  // Moves the caret off the start, so that the last check can tell a remembered place from the
  // plain start of a replaced text.
  QTest::keyClick(&editor, Qt::Key_Down);
  const int moved = editor.selStart();
  editor.undoOnce();
  COMPARE_U16(editor.wholeText(), text);
  QCOMPARE(editor.selStart(), caret);
  QCOMPARE(editor.selLength(), 0);
  const long first = editor.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
  const long shown = editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
  QVERIFY2(first <= line && line < first + shown,
           QByteArray::number(line) + " not within " + QByteArray::number(first) + " + " + QByteArray::number(shown));
  editor.undoOnce();
  QCOMPARE(editor.selStart(), moved);
}

void EditorTest::strikeOutCrossesTheMiddle_data() {
  QTest::addColumn<int>("size");
  for (int size : {9, 20, 36}) QTest::newRow(QByteArray::number(size) + " pt") << size;
}

void EditorTest::strikeOutCrossesTheMiddle() {
  // The line crosses the small letters at their middle height, as Qt's own
  // strike-out does, whatever the size; also through text typed afterwards.
  QFETCH(int, size);
  Editor editor;
  editor.resize(700, 200);
  EditorFont font = editor.editorFont();
  font.pointSize = size;
  font.color = Qt::black;
  editor.setEditorFont(font);
  editor.setWholeText(u"xxxx");
  editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&editor));
  QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(&editor, "xx");
  const QImage plain = editor.viewport()->grab().toImage();
  font.strikeOut = true;
  editor.setEditorFont(font);
  // Typed and taken away again while strike-out is on. The text has been edited under the new
  // font, yet it is the same six letters as in the first picture, or the two could not be compared
  // pixel by pixel.
  QTest::keyClicks(&editor, "xx");
  QTest::keyClick(&editor, Qt::Key_Backspace);
  QTest::keyClick(&editor, Qt::Key_Backspace);
  const QImage struck = editor.viewport()->grab().toImage();
  QCOMPARE(struck.size(), plain.size());
  // Ink of the letters, and what the strike-out adds, row by row; the
  // caret's columns at the left and right are left out.
  const int from = 8, to = int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 5L));
  int inkTop = -1, inkBottom = -1, strikeTop = -1, strikeBottom = -1, strikeRight = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = from; x < plain.width(); ++x) {
      const bool ink = qGray(plain.pixel(x, y)) < 128;
      if (ink && x < to) {
        if (inkTop < 0) inkTop = y;
        inkBottom = y;
      }
      // Dark in the second picture and not in the first: the line's own pixels. Where it runs
      // through a letter nothing is counted, so it is found in the gaps between the strokes.
      if (!ink && qGray(struck.pixel(x, y)) < 128) {
        if (strikeTop < 0) strikeTop = y;
        strikeBottom = y;
        strikeRight = std::max(strikeRight, x);
      }
    }
  }
  QVERIFY(inkTop >= 0);
  QVERIFY2(strikeTop >= 0, "no strike-out drawn");
  const double height = inkBottom - inkTop + 1;
  const double middle = (strikeTop + strikeBottom) / 2.0;
  // 0 is the bottom of the letters and 1 the top. With ink in rows 10 to 19 and the line in rows
  // 14 and 15, the middle is 14.5, the height 10 and the share (19.5 - 14.5) / 10 = 0.5.
  const double fromBottom = (inkBottom + 0.5 - middle) / height;
  QVERIFY2(fromBottom > 0.3 && fromBottom < 0.7, qPrintable(QStringLiteral("letters %1..%2, strike-out %3..%4")
                                                                .arg(inkTop)
                                                                .arg(inkBottom)
                                                                .arg(strikeTop)
                                                                .arg(strikeBottom)));
  // Across the whole line, the typed letters included.
  QVERIFY(strikeRight >= to - 2);
}

void EditorTest::underlineIsAsThickAsTheStrikeOut_data() {
  QTest::addColumn<int>("size");
  for (int size : {9, 20, 48}) QTest::newRow(QByteArray::number(size) + " pt") << size;
}

void EditorTest::underlineIsAsThickAsTheStrikeOut() {
  // Both lines grow with the size alike; the underline lies below the
  // letters and runs under all of them.
  QFETCH(int, size);
  Editor editor;
  editor.resize(700, 200);
  EditorFont font = editor.editorFont();
  font.pointSize = size;
  font.color = Qt::black;
  editor.setWholeText(u"xxxx");
  editor.show();
  QVERIFY(QTest::qWaitForWindowExposed(&editor));
  // Sets both flags on each call, so one picture doesn't carry over the line of the one before.
  // The three pictures show the same text with the same caret.
  const auto grab = [&](bool underline, bool strikeOut) {
    font.underline = underline;
    font.strikeOut = strikeOut;
    editor.setEditorFont(font);
    return editor.viewport()->grab().toImage();
  };
  const QImage plain = grab(false, false), underlined = grab(true, false), struck = grab(false, true);
  // The rows a line adds to the letters' ink, and how far right it reaches;
  // the caret's columns at the left are left out.
  struct Added {
    int top = -1, bottom = -1, right = 0;
    int rows() const { return top < 0 ? 0 : bottom - top + 1; }
  };
  // Byte 4 is the end of "xxxx". The caret stands at the start, so unlike in the strike-out test
  // the last letter can be included.
  const int from = 8, to = int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 4L));
  int inkBottom = -1;
  Added under, strike;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = from; x < to; ++x) {
      const bool ink = qGray(plain.pixel(x, y)) < 128;
      if (ink) inkBottom = y;
      for (auto [image, added] : {std::pair{&underlined, &under}, std::pair{&struck, &strike}}) {
        if (ink || qGray(image->pixel(x, y)) >= 128) continue;
        if (added->top < 0) added->top = y;
        added->bottom = y;
        added->right = std::max(added->right, x);
      }
    }
  }
  const QByteArray rows =
      QByteArray::number(under.rows()) + " rows of underline, " + QByteArray::number(strike.rows()) + " of strike-out";
  // One row of difference is allowed for rounding. A strike-out must have been found as well, or
  // two missing lines would count as equally thick.
  QVERIFY2(strike.rows() > 0 && std::abs(under.rows() - strike.rows()) <= 1, rows.constData());
  QVERIFY2(under.top > inkBottom, rows.constData());
  QVERIFY(under.right >= to - 2);
}

QTEST_MAIN(EditorTest)
#include "Editor_test.moc"
