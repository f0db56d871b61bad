// SPDX-License-Identifier: GPL-3.0-or-later
// The edit commands and the seven command states they follow, driven by
// real keys on the main window's editor, offscreen.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QKeySequence>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <memory>
#include <string>

#include "app/Editor.h"
#include "app/FontDialog.h"
#include "app/MainWindow.h"
#include "tests/app/WindowParts.h"

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Presses each blank-separated key of `keys` on w; "Down*20" repeats, and
// a token in quotes is typed as text.
void Keys(QWidget* w, const QString& keys) {
  // The split goes by blanks alone, so a quoted token can't hold a space; each typed word needs a
  // token of its own.
  for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
    if (token.startsWith(u'"')) {
      QTest::keyClicks(w, token.mid(1, token.size() - 2));
      continue;
    }
    const QStringList parts = token.split(u'*');
    // A token without a star counts once. "Down*20" splits into "Down" and "20", and the first key
    // of the parsed sequence is clicked 20 times with its modifiers.
    const int times = parts.size() > 1 ? parts[1].toInt() : 1;
    const QKeyCombination key = QKeySequence::fromString(parts[0])[0];
    for (int i = 0; i < times; ++i) QTest::keyClick(w, key.key(), key.keyboardModifiers());
  }
}

}  // namespace

// Each test function, and each row of a table, gets a new window from init() and loses it in
// cleanup(), so undo and action states start afresh. The clipboard belongs to the application and
// outlives the window, so the tests whose expected states or texts depend on it fill or clear it
// first.
class EditingTest : public QObject {
  Q_OBJECT

 private slots:
  // The window must be active and the editor focused before a test sends keys: shortcuts such as
  // Ctrl+A reach the window's actions in an active window. A QVERIFY that fails here leaves
  // init(), and Qt Test then skips the test function.
  void init() {
    form_ = std::make_unique<MainWindow>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->showEditor();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTRY_VERIFY(form_->editor()->hasFocus());
  }
  // Without this the old window would still be alive while init() builds the next one, since
  // make_unique runs before the assignment lets go of the old.
  void cleanup() { form_.reset(); }

  void lineCountRule_data();
  void lineCountRule();
  void clipboardAndSelection_data();
  void clipboardAndSelection();
  void undoTwice();
  void newKeepsStates();
  void everyChangeMarksTheDocument();
  void fontCommand_data();
  void fontCommand();

 private:
  // The seven states in their order: select all, undo, cut, copy, paste,
  // sort, sort descending; "1" enabled.
  QString enabledStates() const {
    // Example: "1100111" reads as select all and undo on, cut and copy off, paste and both sorts
    // on. The expected strings in the tables depend on this order.
    QString s;
    for (const QAction* a :
         {Part<QAction>(*form_, "selectAllAction"), Part<QAction>(*form_, "undoAction"),
          Part<QAction>(*form_, "cutAction"), Part<QAction>(*form_, "copyAction"), Part<QAction>(*form_, "pasteAction"),
          Part<QAction>(*form_, "sortAscendingAction"), Part<QAction>(*form_, "sortDescendingAction")})
      s += a->isEnabled() ? u'1' : u'0';
    return s;
  }

  std::unique_ptr<MainWindow> form_;
};

// From two counted lines on, both sort states go to 1. One closing line break opens no further
// line: "a" with one break is one line, with two breaks it is two. The empty text has none, and it
// also turns select all off.
void EditingTest::lineCountRule_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("lines");
  QTest::addColumn<QString>("states");
  QTest::newRow("one line") << "a" << 1 << "1100100";
  QTest::newRow("one line and a break") << "a\r\n" << 1 << "1100100";
  QTest::newRow("only a break") << "\r\n" << 1 << "1100100";
  QTest::newRow("two lines") << "a\r\nb" << 2 << "1100111";
  QTest::newRow("a line and an empty line") << "a\r\n\r\n" << 2 << "1100111";
  QTest::newRow("two lines and a break") << "a\r\nb\r\n" << 2 << "1100111";
  QTest::newRow("empty") << "" << 0 << "0100100";
}

void EditingTest::lineCountRule() {
  QFETCH(QString, text);
  QFETCH(int, lines);
  QFETCH(QString, states);
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  // A different text first, so that the row's text is a change in any case. The new editor already
  // holds the empty row's text; setting it straight away would be no change and would leave the
  // states as they were.
  form_->editor()->setWholeText(u"x\r\ny\r\nz");
  form_->editor()->setWholeText(text.toStdU16String());
  QCOMPARE(form_->editor()->lineCountForSort(), lines);
  QCOMPARE(enabledStates(), states);
}

void EditingTest::clipboardAndSelection_data() {
  QTest::addColumn<bool>("clipboardText");  // text on the clipboard at the start
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("clipboard");  // afterwards; "-" for no text
  QTest::addColumn<QString>("states");
  // clang-format off
  QTest::newRow("typing with no text on the clipboard disables paste")
      << false << "\"ab\"" << "ab" << "-" << "1100000";
  // The copy puts "ab" on the clipboard, but the paste action stays off until the text changes, so
  // its shortcut has no effect. Cut and copy stay on although Ctrl+End has dropped the selection.
  QTest::newRow("a copy does not enable paste; Ctrl+V then does nothing")
      << false << "\"ab\" Ctrl+A Ctrl+C Ctrl+End Ctrl+V" << "ab" << "ab" << "1111000";
  QTest::newRow("the next change notices the clipboard")
      << false << "\"ab\" Ctrl+A Ctrl+C Ctrl+End \"c\"" << "abc" << "ab" << "1100100";
  QTest::newRow("a selection by keys leaves cut and copy disabled")
      << true << "\"ab\" Shift+Left Ctrl+C Ctrl+X" << "ab" << "clip" << "1100100";
  QTest::newRow("select all enables cut and copy")
      << true << "\"ab\" Ctrl+A" << "ab" << "clip" << "1111100";
  QTest::newRow("they stay enabled when the selection goes; copy then leaves the clipboard")
      << true << "\"ab\" Ctrl+A Right Ctrl+C" << "ab" << "clip" << "1111100";
  QTest::newRow("cut enables paste and disables cut and copy")
      << false << "\"ab\" Ctrl+A Ctrl+X" << "" << "ab" << "0100100";
  QTest::newRow("paste inserts at the caret")
      << true << "\"ab\" Left Ctrl+V" << "aclipb" << "clip" << "1100100";
  QTest::newRow("paste replaces the selection")
      << true << "\"ab\" Ctrl+A Ctrl+V" << "clip" << "clip" << "1100100";
  // The typed word is also the sign for the test to put three lines with LF and CR on the
  // clipboard. Ctrl+A and the paste then replace it, so it is not in the result. The clipboard
  // keeps its own line ends.
  QTest::newRow("pasted line ends become CR LF")
      << true << "\"multi\" Ctrl+A Ctrl+V" << "x\r\ny\r\nz" << "x\ny\rz" << "1100111";
  QTest::newRow("deleting the last character")
      << true << "\"a\" BackSpace" << "" << "clip" << "0100100";
  // clang-format on
}

void EditingTest::clipboardAndSelection() {
  QFETCH(bool, clipboardText);
  QFETCH(QString, keys);
  QFETCH(QString, text);
  QFETCH(QString, clipboard);
  QFETCH(QString, states);
  if (clipboardText)
    QApplication::clipboard()->setText(QStringLiteral("clip"));
  else
    QApplication::clipboard()->clear();
  if (keys.startsWith(QLatin1String("\"multi\""))) QApplication::clipboard()->setText(QStringLiteral("x\ny\rz"));
  Keys(form_->editor(), keys);
  QCOMPARE(Q(form_->editor()->wholeText()), text);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  const QString now = mime && mime->hasText() ? mime->text() : QStringLiteral("-");
  QCOMPARE(now, clipboard);
  QCOMPARE(enabledStates(), states);
}

void EditingTest::undoTwice() {
  // Undo takes the typing back, a second Undo brings it back; undo stays
  // enabled, and each is a change.
  Editor* editor = form_->editor();
  QSignalSpy changes(editor, &Editor::changed);
  Keys(editor, QStringLiteral("\"wort\""));
  const int typed = int(changes.count());
  QVERIFY(Part<QAction>(*form_, "undoAction")->isEnabled());
  Keys(editor, QStringLiteral("Ctrl+Z"));
  QCOMPARE(Q(editor->wholeText()), QString());
  QVERIFY(Part<QAction>(*form_, "undoAction")->isEnabled());
  QVERIFY(!Part<QAction>(*form_, "selectAllAction")->isEnabled());
  Keys(editor, QStringLiteral("Ctrl+Z"));
  QCOMPARE(Q(editor->wholeText()), QStringLiteral("wort"));
  QVERIFY(Part<QAction>(*form_, "undoAction")->isEnabled());
  QVERIFY(Part<QAction>(*form_, "selectAllAction")->isEnabled());
  QCOMPARE(int(changes.count()), typed + 2);
}

void EditingTest::newKeepsStates() {
  // New empties without a notification: the states stay until the next
  // change. Select all on the empty editor then disables cut and copy.
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  form_->editor()->setWholeText(u"b\r\na");
  Keys(form_->editor(), QStringLiteral("Ctrl+A"));
  QCOMPARE(enabledStates(), QStringLiteral("1111111"));
  // With the flag cleared, New has no unsaved change to ask about.
  form_->setModified(false);
  Part<QAction>(*form_, "newAction")->trigger();
  QVERIFY(form_->editor()->isEmpty());
  QVERIFY(!form_->editor()->canUndo());
  QCOMPARE(enabledStates(), QStringLiteral("1111111"));
  // Select all works out cut and copy again, so they alone go to 0 here; the sort states wait for
  // the typed "x".
  Keys(form_->editor(), QStringLiteral("Ctrl+A"));
  QCOMPARE(enabledStates(), QStringLiteral("1100111"));
  Keys(form_->editor(), QStringLiteral("\"x\""));
  QCOMPARE(enabledStates(), QStringLiteral("1100100"));
}

void EditingTest::everyChangeMarksTheDocument() {
  // Also a list that was never loaded: the question must protect it.
  QVERIFY(!NamesAFile(*form_));
  QVERIFY(!form_->isModified());
  Keys(form_->editor(), QStringLiteral("Ctrl+A Ctrl+C"));
  QVERIFY(!form_->isModified());
  Keys(form_->editor(), QStringLiteral("\"a\""));
  QVERIFY(form_->isModified());
  form_->setModified(false);
  form_->editor()->setWholeText(u"a");  // the same text: no change
  QVERIFY(!form_->isModified());
  Part<QAction>(*form_, "sortAscendingAction")->setEnabled(true);
  // In falling order, so that the ascending sort has something to move; lines already in order
  // would give the same text and no change.
  form_->editor()->setWholeText(u"b\r\na");
  form_->setModified(false);
  Part<QAction>(*form_, "sortAscendingAction")->trigger();
  QVERIFY(form_->isModified());
}

void EditingTest::fontCommand_data() {
  QTest::addColumn<bool>("confirm");
  QTest::newRow("confirmed") << true;
  QTest::newRow("cancelled") << false;
}

void EditingTest::fontCommand() {
  // The editor takes the font; nothing else changes.
  QFETCH(bool, confirm);
  Editor* editor = form_->editor();
  editor->setWholeText(u"b\r\na");
  form_->setModified(false);
  const QString states = enabledStates();
  const EditorFont before = editor->editorFont();
  QSignalSpy changes(editor, &Editor::changed);
  bool shown = false;
  // Queued before the key, because Ctrl+F opens a modal dialog and Keys() comes back after it has
  // closed. The timer fires in the dialog's own event loop, changes the font there and clicks one
  // of the buttons. If no font dialog is up it leaves shown false, and the check after the key
  // fails.
  QTimer::singleShot(0, this, [&] {
    auto* dialog = qobject_cast<FontDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    shown = true;
    QFont bigger = dialog->fontChooser()->currentFont();
    bigger.setPointSize(before.pointSize + 5);
    bigger.setStrikeOut(true);
    dialog->fontChooser()->setCurrentFont(bigger);
    const auto which = confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
    QTest::mouseClick(dialog->buttons()->button(which), Qt::LeftButton);
  });
  Keys(editor, QStringLiteral("Ctrl+F"));
  QVERIFY(shown);
  const EditorFont after = editor->editorFont();
  QCOMPARE(after.pointSize, confirm ? before.pointSize + 5 : before.pointSize);
  QCOMPARE(after.strikeOut, confirm);
  QCOMPARE(after.face, before.face);
  QCOMPARE(int(changes.count()), 0);
  QVERIFY(!form_->isModified());
  QCOMPARE(enabledStates(), states);
}

int main(int argc, char** argv) {
  // Taken from the environment before the application starts. The test object is created after the
  // application and so is destroyed before it.
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  EditingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Editing_test.moc"
