// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with real widgets and real key events, offscreen.

#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <clocale>
#include <memory>
#include <string>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Editor.h"
#include "lines/SortText.h"
#include "tests/app/DialogDriver.h"
#include "tests/app/WindowParts.h"

namespace {

// Runs MainWindow through its commands, menus, shortcuts, splash, caret panel, sorting, help and
// dialogs. Each data row gets a new window from init and loses it in cleanup, so no row has to
// undo what it did to the window. Input goes through Keys or an action's trigger, and results are
// read from the editor's text, from named child widgets looked up with Part, and from signal
// spies. File links end up in a recorder shared by the whole class and emptied before each row.
// Wherever a command opens a modal dialog, a zero timer queued beforehand handles it, because
// trigger does not return until the dialog closes.
std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Presses each blank-separated key of `keys` on w; "Down*20" repeats.
void Keys(QWidget* w, const QString& keys) {
  for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
    const QStringList parts = token.split(u'*');
    // Without a star the key is pressed once; "Down*20" splits into "Down" and 20.
    const int times = parts.size() > 1 ? parts[1].toInt() : 1;
    const QKeyCombination key = QKeySequence::fromString(parts[0])[0];
    // A click is a press and a release, so the caret panel is refreshed after each repeat; a test
    // of a held key has to send its presses itself.
    for (int i = 0; i < times; ++i) QTest::keyClick(w, key.key(), key.keyboardModifiers());
  }
}

// What the menu bar holds, flattened: top-level menus and their entries.
QList<QAction*> MenuEntries(QMenuBar* bar) {
  QList<QAction*> all;
  for (QAction* top : bar->actions()) {
    all << top;
    // Goes down one level only. A submenu such as encodingMenu appears as one entry and its own
    // entries are left out, which the count of 23 in menuTree relies on.
    if (top->menu()) all << top->menu()->actions();
  }
  return all;
}

}  // namespace

// Whether each watched widget has been painted whole since it was armed.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets) {
      painted_[w] = false;
      // The map entry is set to false before the filter goes in, so each watched widget is listed
      // even if no paint event ever reaches it.
      w->installEventFilter(this);
    }
  }
  QStringList unpainted() const {
    QStringList names;
    for (auto it = painted_.begin(); it != painted_.end(); ++it)
      if (!it.value()) names << it.key()->objectName() + QLatin1Char(' ') + it.key()->metaObject()->className();
    return names;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The cast needs no check because the constructor installs the filter on widgets only.
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().contains(w->rect()))
      painted_[w] = true;
    // The event is only observed; returning true would swallow it and keep the widget from
    // drawing.
    return false;
  }

 private:
  // An entry turns from false to true and is never set back, so arming again takes a new recorder.
  QHash<QWidget*, bool> painted_;
};

// Takes the place of the desktop for file links, so that a help request leaves a URL in a list and
// starts no program. QDesktopServices calls open by name, which is why it is a slot in a class
// with Q_OBJECT.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "open"); }
  // Unregistered before recorder_ is destroyed with the test object, as Qt would otherwise keep a
  // pointer to it.
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  // Runs before every data row, not just once per test function. The window is exposed before the
  // row starts, so sizes and visibility can be checked straight away.
  void init() {
    form_ = std::make_unique<MainWindow>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    recorder_.urls.clear();
  }
  // Runs after a failed row too, so a window left in an odd state does not reach the next one.
  void cleanup() { form_.reset(); }

  void commandTable_data();
  void commandTable();
  void menuTree_data();
  void menuTree();
  void shortcutRouting_data();
  void shortcutRouting();
  void splashThenEditor_data();
  void splashThenEditor();
  void splashState();
  void caretPanel_data();
  void caretPanel();
  void panelRefreshesOnlyOnEditorEvents();
  void sortCommands_data();
  void sortCommands();
  void sortRoadsAndUndo_data();
  void sortRoadsAndUndo();
  void helpOpensFileInCurrentFolder_data();
  void helpOpensFileInCurrentFolder();
  void helpFallsBackToThePage_data();
  void helpFallsBackToThePage();
  void aboutBoxFromMainWindow();
  void germanQtTextsKeepKeyNames();
  void busyCursorDuringLongWork_data();
  void busyCursorDuringLongWork();

 private:
  // The editor shown and focused in an active window.
  void focusEditor() {
    // Shows the editor directly instead of waiting for the splash timer. The window has to be
    // active before the focus check, since a widget has keyboard focus only in the active window.
    form_->showEditor();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTRY_VERIFY(form_->editor()->hasFocus());
  }
  // The window's size without its menu bar, the measure in which kSplashContent and
  // kMinimumContent are given.
  QSize content() const { return form_->size() - QSize(0, form_->menuBar()->height()); }

  std::unique_ptr<MainWindow> form_;
  UrlRecorder recorder_;
};

void MainWindowTest::commandTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("category");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("index");  // place in the command list
  int index = 0;
  auto row = [&index](const char* name, const char* category, const QString& caption, const char* shortcut,
                      bool enabled) {
    // The running index makes the order of the rows part of the expectation: inserting a command
    // in the middle shifts every row after it.
    QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(category) << caption
                        << QString::fromLatin1(shortcut) << enabled << index++;
  };
  row("undoAction", "Edit", QStringLiteral("Rückgängig"), "", false);
  row("newAction", "File", QStringLiteral("Neu"), "Ctrl+N", true);
  // No shortcut on the command itself; Ctrl+O belongs to the menu entry, as menuTree_data lists
  // it. The same holds for save, undo, select all and the clipboard commands.
  row("openAction", "File", QStringLiteral("Ö&ffnen ..."), "", true);
  row("saveAsAction", "File", QStringLiteral("Speichern &als ..."), "", true);
  row("selectAllAction", "Edit", QStringLiteral("&Alles markieren"), "", false);
  row("cutAction", "Edit", QStringLiteral("Ausschneiden"), "", false);
  row("copyAction", "Edit", QStringLiteral("Kopieren"), "", false);
  row("pasteAction", "Edit", QStringLiteral("Einfügen"), "", true);
  row("exitAction", "File", QStringLiteral("Beenden"), "", true);
  row("sortAscendingAction", "Data", QStringLiteral("Aufsteigend sortieren"), "F5", false);
  row("sortDescendingAction", "Data", QStringLiteral("Absteigend sortieren"), "F6", false);
  row("fontAction", "Format", QStringLiteral("Schriftart ..."), "Ctrl+F", true);
  row("helpAction", "Help", QStringLiteral("Inhalt"), "F1", true);
  row("aboutAction", "Help", QStringLiteral("Über ..."), "", true);
}

void MainWindowTest::commandTable() {
  QFETCH(QString, name);
  QFETCH(QString, category);
  QFETCH(QString, caption);
  QFETCH(QString, shortcut);
  QFETCH(bool, enabled);
  QFETCH(int, index);
  // Checked before indexing, so a shorter list fails here instead of being read past its end. It
  // also catches a command added without a row.
  QCOMPARE(form_->commands().size(), 14);
  const QAction* command = form_->commands()[index];
  QCOMPARE(command->objectName(), name);
  QCOMPARE(command->property("category").toString(), category);
  QCOMPARE(command->text(), caption);
  QCOMPARE(command->shortcut().toString(QKeySequence::NativeText), shortcut);
  QCOMPARE(command->isEnabled(), enabled);
}

void MainWindowTest::menuTree_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");  // as shown, with its access key
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<QString>("command");
  int index = 0;
  auto row = [&index](const char* name, const QString& caption, const char* shortcut, const char* command) {
    QTest::newRow(name) << index++ << QString::fromLatin1(name) << caption << QString::fromLatin1(shortcut)
                        << QString::fromLatin1(command);
  };
  // An empty command marks a menu or separator, for which menuTree stops after name, caption and
  // shortcut.
  row("fileMenu", QStringLiteral("&Datei"), "", "");
  row("newEntry", QStringLiteral("&Neu"), "Ctrl+N", "newAction");
  row("openEntry", QStringLiteral("Ö&ffnen ..."), "Ctrl+O", "openAction");
  row("saveAsEntry", QStringLiteral("Speichern &als ..."), "Ctrl+S", "saveAsAction");
  row("encodingMenu", QStringLiteral("&Kodierung"), "", "");
  row("fileSeparator", QString(), "", "");
  row("exitEntry", QStringLiteral("&Beenden"), "", "exitAction");
  row("editMenu", QStringLiteral("&Bearbeiten"), "", "");
  row("undoEntry", QStringLiteral("&Rückgängig"), "Ctrl+Z", "undoAction");
  row("editSeparator1", QString(), "", "");
  row("cutEntry", QStringLiteral("A&usschneiden"), "Ctrl+X", "cutAction");
  row("copyEntry", QStringLiteral("&Kopieren"), "Ctrl+C", "copyAction");
  row("pasteEntry", QStringLiteral("&Einfügen"), "Ctrl+V", "pasteAction");
  row("editSeparator2", QString(), "", "");
  row("selectAllEntry", QStringLiteral("&Alles markieren"), "Ctrl+A", "selectAllAction");
  row("formatMenu", QStringLiteral("&Format"), "", "");
  row("fontEntry", QStringLiteral("&Schriftart ..."), "Ctrl+F", "fontAction");
  row("dataMenu", QStringLiteral("D&aten"), "", "");
  row("sortAscendingEntry", QStringLiteral("&Aufsteigend sortieren"), "F5", "sortAscendingAction");
  row("sortDescendingEntry", QStringLiteral("A&bsteigend sortieren"), "F6", "sortDescendingAction");
  row("helpMenu", QStringLiteral("&Hilfe"), "", "");
  row("helpEntry", QStringLiteral("&Inhalt"), "F1", "helpAction");
  row("aboutEntry", QStringLiteral("&Über ..."), "", "aboutAction");
}

void MainWindowTest::menuTree() {
  QFETCH(int, index);
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QString, shortcut);
  QFETCH(QString, command);
  const QList<QAction*> entries = MenuEntries(form_->menuBar());
  // Counts menus, separators and entries together. An addition anywhere in the menu bar needs a
  // row at the matching place and a new number here.
  QCOMPARE(entries.size(), 23);
  QAction* entry = entries[index];
  QCOMPARE(entry->objectName(), name);
  QCOMPARE(entry->text(), caption);
  QCOMPARE(entry->shortcut().toString(QKeySequence::NativeText), shortcut);
  if (command.isEmpty()) return;
  // The entry shows its command's caption and follows its enabled state.
  auto* bound = form_->findChild<QAction*>(command);
  QVERIFY(bound);
  // The access key marks are removed on both sides because they may differ: the entry reads
  // "&Neu", its command "Neu".
  QCOMPARE(QString(entry->text()).remove(u'&'), QString(bound->text()).remove(u'&'));
  const bool enabled = bound->isEnabled();
  QCOMPARE(entry->isEnabled(), enabled);
  // Flipping the state covers both directions with one step, whichever state the command starts
  // in. The window is thrown away afterwards, so nothing is set back.
  bound->setEnabled(!enabled);
  QCOMPARE(entry->isEnabled(), !enabled);
}

void MainWindowTest::shortcutRouting_data() {
  QTest::addColumn<bool>("editor");  // editor shown and focused, else the splash
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("runs");
  // clang-format off
  QTest::newRow("Ctrl+C, copy disabled") << true << "Ctrl+C" << "copyEntry" << false << 0;
  // One run means the entry was triggered once; two runs or an ambiguous shortcut would give
  // another count.
  QTest::newRow("Ctrl+C, copy enabled") << true << "Ctrl+C" << "copyEntry" << true << 1;
  QTest::newRow("Ctrl+X, cut disabled") << true << "Ctrl+X" << "cutEntry" << false << 0;
  QTest::newRow("Ctrl+X, cut enabled") << true << "Ctrl+X" << "cutEntry" << true << 1;
  QTest::newRow("Ctrl+V, paste disabled") << true << "Ctrl+V" << "pasteEntry" << false << 0;
  QTest::newRow("Ctrl+V, paste enabled") << true << "Ctrl+V" << "pasteEntry" << true << 1;
  QTest::newRow("Ctrl+A, select all disabled") << true << "Ctrl+A" << "selectAllEntry" << false << 0;
  QTest::newRow("Ctrl+Z, undo disabled") << true << "Ctrl+Z" << "undoEntry" << false << 0;
  QTest::newRow("Ctrl+Z, undo enabled") << true << "Ctrl+Z" << "undoEntry" << true << 1;
  QTest::newRow("F5, sort disabled") << true << "F5" << "sortAscendingEntry" << false << 0;
  QTest::newRow("F6, sort disabled") << true << "F6" << "sortDescendingEntry" << false << 0;
  QTest::newRow("F5, sort enabled") << true << "F5" << "sortAscendingEntry" << true << 1;
  QTest::newRow("Ctrl+N") << true << "Ctrl+N" << "newEntry" << true << 1;
  // The command has no shortcut of its own here, so the key can work only through the entry.
  QTest::newRow("Ctrl+O, the entry's own") << true << "Ctrl+O" << "openEntry" << true << 1;
  QTest::newRow("Ctrl+S, the entry's own") << true << "Ctrl+S" << "saveAsEntry" << true << 1;
  QTest::newRow("Ctrl+F") << true << "Ctrl+F" << "fontEntry" << true << 1;
  QTest::newRow("F1") << true << "F1" << "helpEntry" << true << 1;
  QTest::newRow("splash: Ctrl+N") << false << "Ctrl+N" << "newEntry" << true << 1;
  // The command may run behind the splash, but the key must not bring out the editor.
  QTest::newRow("splash: Ctrl+V") << false << "Ctrl+V" << "pasteEntry" << true << 1;
  QTest::newRow("splash: F5 disabled") << false << "F5" << "sortAscendingEntry" << false << 0;
  // clang-format on
}

void MainWindowTest::shortcutRouting() {
  QFETCH(bool, editor);
  QFETCH(QString, key);
  QFETCH(QString, entry);
  QFETCH(bool, enabled);
  QFETCH(int, runs);
  Editor* edit = form_->editor();
  edit->setWholeText(u"beta\r\nalpha");
  QWidget* target = form_.get();
  if (editor) {
    focusEditor();
    // A selection gives Ctrl+X and Ctrl+C something to act on, so an editor that handled the key
    // itself would change the text or the clipboard.
    Keys(edit, QStringLiteral("Ctrl+Home Shift+End"));  // "beta" selected
    target = edit;
  } else {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  // A known content, so that any copy or cut shows up in the check at the end.
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  const int selStart = edit->selStart();
  const int selLength = edit->selLength();

  auto* item = form_->findChild<QAction*>(entry);
  QVERIFY(item);
  const QList<QAction*> bound = form_->commands();
  QAction* command = nullptr;
  // Entry and command have different object names, so they are matched by caption without the
  // access key mark.
  for (QAction* c : bound)
    if (QString(c->text()).remove(u'&') == QString(item->text()).remove(u'&')) command = c;
  QVERIFY(command);
  // Has to come before the blocker below: a blocked command sends no change signal, and the entry
  // could not learn of the new state.
  command->setEnabled(enabled);
  QSignalSpy entryRuns(item, &QAction::triggered);
  // The command's own work is not under test here, only who gets the key.
  const QSignalBlocker quiet(command);

  Keys(target, key);
  QCOMPARE(entryRuns.count(), runs);
  // These checks hold for all rows. With the command disabled they show that the key did not fall
  // through to the text widget's built-in copy, cut or paste.
  QCOMPARE(edit->wholeText(), std::u16string(u"beta\r\nalpha"));
  QCOMPARE(edit->selStart(), selStart);
  QCOMPARE(edit->selLength(), selLength);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
  QCOMPARE(edit->isVisible(), editor);
}

void MainWindowTest::splashThenEditor_data() {
  // Sizes of the area below the menu bar.
  QTest::addColumn<bool>("editor");
  QTest::addColumn<QSize>("request");
  QTest::addColumn<QSize>("expected");
  const QSize splash = MainWindow::kSplashContent;
  const QSize least = MainWindow::kMinimumContent;
  QTest::newRow("splash: smaller") << false << QSize(300, 200) << splash;
  QTest::newRow("splash: larger") << false << QSize(700, 560) << splash;
  // An invalid size stands for no resize at all: the editor takes over the room the splash had.
  QTest::newRow("editor: unchanged at first") << true << QSize() << splash;
  QTest::newRow("editor: the least") << true << least << least;
  QTest::newRow("editor: below the least") << true << QSize(100, 40) << least;
  // Width and height are limited separately: 100 is raised to the least width while 300 is kept.
  QTest::newRow("editor: narrow only") << true << QSize(100, 300) << QSize(least.width(), 300);
  QTest::newRow("editor: large") << true << QSize(780, 560) << QSize(780, 560);
}

void MainWindowTest::splashThenEditor() {
  QFETCH(bool, editor);
  QFETCH(QSize, request);
  QFETCH(QSize, expected);
  QCOMPARE(content(), MainWindow::kSplashContent);
  if (editor) FireTimer(*form_);
  // The request is for the area below the menu bar, so the bar's height is added for the window as
  // a whole.
  if (request.isValid()) form_->resize(request + QSize(0, form_->menuBar()->height()));
  QTRY_COMPARE(content(), expected);
  if (editor) {
    // Another timer event changes nothing.
    FireTimer(*form_);
    QCOMPARE(content(), expected);
  }
  // Central widget and status bar together fill the area below the menu bar, with no gap and no
  // overlap.
  QCOMPARE(form_->centralWidget()->height() + Part<QStatusBar>(*form_, "statusBar")->height(), expected.height());
  QCOMPARE(form_->editor()->isVisible(), editor);
  QCOMPARE(Part<QLabel>(*form_, "splash")->isVisible(), !editor);
  const QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // QWIDGETSIZE_MAX is Qt's value for no limit. The splash keeps the window at a fixed size, and
  // the editor lifts that limit.
  QCOMPARE(form_->maximumSize() == maximum, editor);
  QVERIFY(Part<QTimer>(*form_, "timer")->isActive());
}

void MainWindowTest::splashState() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("kelvaro"));
  QCOMPARE(Part<QLabel>(*form_, "splash")->geometry(), QRect(0, 0, 472, 488));
  QVERIFY(!Part<QLabel>(*form_, "splash")->pixmap().isNull());
  QCOMPARE(Part<QLabel>(*form_, "splash")->pixmap().size(), QSize(472, 488));
  QVERIFY(!form_->editor()->isVisible());
  QCOMPARE(Part<QStatusBar>(*form_, "statusBar")->height(), 19);
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 1"));
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->width(), 75);
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->alignment(), Qt::Alignment(Qt::AlignCenter));
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->frameShadow(), QFrame::Sunken);
  QVERIFY(Part<QLabel>(*form_, "fileNamePanel")->text().isEmpty());
  // The second panel takes the rest of the status bar, ending within 40 pixels of the window's
  // right edge.
  QVERIFY(Part<QLabel>(*form_, "fileNamePanel")->geometry().right() > form_->width() - 40);
  QCOMPARE(Part<QTimer>(*form_, "timer")->interval(), 15000);
  QVERIFY(Part<QTimer>(*form_, "timer")->isActive());
  // Equal limits are what make the splash window impossible to resize.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  const QPoint centre = form_->screen()->availableGeometry().center();
  // Within the frame, which is unknown until the window first shows.
  QVERIFY((form_->frameGeometry().center() - centre).manhattanLength() <= 8);

  // The editor comes out focused.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  // Delivers the timer's event at once instead of waiting out its 15 seconds.
  FireTimer(*form_);
  QTRY_VERIFY(form_->editor()->hasFocus());
  QCOMPARE(form_->editor()->geometry(), form_->centralWidget()->rect());
}

void MainWindowTest::caretPanel_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("panel");
  const QString fiveLines = QStringLiteral("abcd\r\n").repeated(5);
  QStringList many;
  for (int i = 0; i < 1250; ++i) many << QStringLiteral("w");
  // clang-format off
  QTest::newRow("start") << "abc\r\ndef" << "Ctrl+End Ctrl+Home" << "1 : 1";
  // The panel reads column, then line, both counted from 1. Here the caret stands after the tab,
  // which counts as one column however wide it is drawn.
  QTest::newRow("after a tab, third line") << "a\r\nb\r\n\tc" << "Ctrl+Home Down*2 Right" << "2 : 3";
  QTest::newRow("end of a long line") << QString(300, u'x') + "\r\nx" << "Ctrl+Home End"
                                      << "301 : 1";
  // Five breaks make six lines, the last of them empty.
  QTest::newRow("empty line after the last break") << "a\r\nb\r\nc\r\nd\r\ne\r\n" << "Ctrl+End"
                                                   << "1 : 6";
  // Columns count UTF-16 units: the first character takes two and x one, so three units lie before
  // the caret and the column is 4.
  QTest::newRow("after a character outside the BMP")
      << QStringLiteral("\U0001F600xy") << "Ctrl+Home Right Right" << "4 : 1";
  // A lone surrogate counts as one unit: b, the surrogate, c and d put the caret in column 5.
  QTest::newRow("after lone surrogates, second line")
      << QStringLiteral("a") + QChar(0xDC00) + "\r\nb" + QChar(0xD800) + "cd" << "Ctrl+End" << "5 : 2";
  QTest::newRow("end of a line over 32 KiB") << QString(40000, u'x') + "\r\nx" << "Ctrl+Home End"
                                             << "40001 : 1";
  QTest::newRow("selection made forwards")
      << fiveLines << "Ctrl+Home Down Right*2 Shift+Down*3 Shift+Home" << "3 : 2";
  // The same start reached from the other side, now with the caret on it.
  QTest::newRow("selection made backwards")
      << fiveLines << "Ctrl+Home Down*4 Shift+Up*3 Shift+Right*2" << "3 : 2";
  QTest::newRow("line 1250") << many.join(QStringLiteral("\r\n")) << "Ctrl+End Home"
                             << "1 : 1250";
  // The end of the biggest list the benchmarks use: wider than 75 pixels.
  QTest::newRow("line 3560101") << QStringLiteral("\r\n").repeated(3560100) + QString(16, u'w') << "Ctrl+End"
                                << "17 : 3560101";
  // clang-format on
}

void MainWindowTest::caretPanel() {
  QFETCH(QString, text);
  QFETCH(QString, keys);
  QFETCH(QString, panel);
  // The text goes in first and the keys follow, since the panel changes on the editor's key and
  // mouse events and not on the new text.
  form_->editor()->setWholeText(U16(text));
  focusEditor();
  Keys(form_->editor(), keys);
  auto* label = Part<QLabel>(*form_, "caretPanel");
  QCOMPARE(label->text(), panel);
  // Whole, not cut off at the panel's edges.
  QVERIFY(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(panel));
  QVERIFY(label->width() >= 75);
}

void MainWindowTest::panelRefreshesOnlyOnEditorEvents() {
  Editor* edit = form_->editor();
  edit->setWholeText(U16(QStringLiteral("zeile\r\n").repeated(30)));
  focusEditor();
  Keys(edit, QStringLiteral("Ctrl+Home"));
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 1"));

  // A held key moves the caret many times and refreshes once, on release.
  for (int i = 0; i < 20; ++i) QTest::keyPress(edit, Qt::Key_Down);
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 1"));
  QTest::keyRelease(edit, Qt::Key_Down);
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 21"));

  // A command moves the caret without touching the panel.
  edit->setWholeText(u"b\r\na");
  Part<QAction>(*form_, "sortAscendingAction")->setEnabled(true);
  Part<QAction>(*form_, "sortAscendingAction")->trigger();
  QCOMPARE(edit->wholeText(), std::u16string(u"a\r\nb\r\n"));
  // Still the position from before, in a text that now has fewer lines: neither the new text nor
  // the sort refreshed the panel.
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 21"));

  // A mouse press and a release refresh it.
  Keys(edit, QStringLiteral("Ctrl+End"));
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 3"));
  QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, QPoint(1, 2));
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 1"));
  // The release leaves the caret where the press put it, so the right text would already be there.
  // The dash makes the second refresh visible.
  Part<QLabel>(*form_, "caretPanel")->setText(QStringLiteral("-"));
  QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, QPoint(1, 2));
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 1"));
}

void MainWindowTest::sortCommands_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("changes");
  // Six lines, two of them "apple": sorting keeps one of these, keeps the case variants and the
  // empty line, and ends the last line with a break, which leaves five lines.
  const QString example = QStringLiteral("pear\r\nApple\r\napple\r\n\r\nPear\r\napple");
  // clang-format off
  QTest::newRow("example ascending") << example << "F5"
                                     << "\r\napple\r\nApple\r\npear\r\nPear\r\n" << 1;
  // Exactly the ascending result in reverse line order.
  QTest::newRow("example descending") << example << "F6"
                                      << "Pear\r\npear\r\nApple\r\napple\r\n\r\n" << 1;
  // Nothing to change, so no changed signal is expected. The next row differs only in its missing
  // final break, and adding that counts as a change.
  QTest::newRow("already sorted") << "a\r\nb\r\nc\r\n" << "F5" << "a\r\nb\r\nc\r\n" << 0;
  QTest::newRow("sorted, no final break") << "a\r\nb\r\nc" << "F5" << "a\r\nb\r\nc\r\n" << 1;
  QTest::newRow("a A ascending") << "a\r\nA" << "F5" << "A\r\na\r\n" << 1;
  QTest::newRow("a A descending") << "a\r\nA" << "F6" << "a\r\nA\r\n" << 1;
  QTest::newRow("one line three times") << "x\r\nx\r\nx" << "F5" << "x\r\n" << 1;
  // clang-format on
}

void MainWindowTest::sortCommands() {
  QFETCH(QString, text);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  QFETCH(int, changes);
  Editor* edit = form_->editor();
  edit->setWholeText(U16(text));
  focusEditor();
  // The sort commands start out disabled, as commandTable expects, and a disabled command would
  // not take the key.
  Part<QAction>(*form_, "sortAscendingAction")->setEnabled(true);
  Part<QAction>(*form_, "sortDescendingAction")->setEnabled(true);
  // Created after the text was set, so it counts only what the key causes.
  QSignalSpy changed(edit, &Editor::changed);
  Keys(edit, key);
  QCOMPARE(QString::fromStdU16String(edit->wholeText()), expected);
  QCOMPARE(changed.count(), changes);
}

void MainWindowTest::sortRoadsAndUndo_data() {
  // A text of well-formed UTF-8 is sorted in UTF-8, any other in UTF-16;
  // both give the UTF-16 sort's text, and one undo brings back the old text
  // exactly, another the sorted one.
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("key");
  QString big;
  // 7919 shares no factor with 30000, so each number from 0 to 29999 occurs once, in scattered
  // order: 0, 7919, 15838 and so on. The largest product, about 237 million, still fits an int.
  for (int i = 0; i < 30000; ++i)
    big += QStringLiteral("w%1\u00E4%2\r\n").arg((i * 7919) % 30000).arg(i % 3 == 0 ? QStringLiteral("-x") : QString());
  big += QStringLiteral("w1\u00E4\r\nW1\u00E4");  // a copy, a case variant, no final break
  QTest::newRow("big list, F5") << big << "F5";
  QTest::newRow("big list, F6") << big << "F6";
  // U+1F600 is two units in UTF-16 and four bytes in UTF-8, and still well-formed. The two rows
  // below hold half of a surrogate pair, which well-formed UTF-8 cannot express.
  QTest::newRow("UTF-8, four bytes") << QString::fromUtf16(u"b\r\n\U0001F600\r\na") << "F5";
  QTest::newRow("an undecodable file byte") << QString::fromUtf16(u"b\r\n\xDCE4\r\na\r\nb") << "F5";
  QTest::newRow("a lone surrogate") << QString::fromUtf16(u"b\r\n\xD800x\r\na") << "F6";
}

void MainWindowTest::sortRoadsAndUndo() {
  QFETCH(QString, text);
  QFETCH(QString, key);
  Editor* edit = form_->editor();
  edit->setWholeText(U16(text));
  // Leaves the sort as the only step to undo, so undo cannot go back to before the text was set.
  edit->emptyUndoBuffer();
  const std::u16string old = edit->wholeText();
  // The expected text comes from SortText called directly on the UTF-16 text, whichever way the
  // window takes.
  const std::u16string sorted = kelvaro::SortText(
      old, {.order = key == QLatin1String("F5") ? kelvaro::SortOrder::Ascending : kelvaro::SortOrder::Descending});
  // If sorting changed nothing, the signal counts and the undo checks below would have nothing to
  // show.
  QVERIFY(sorted != old);
  focusEditor();
  Part<QAction>(*form_, "sortAscendingAction")->setEnabled(true);
  Part<QAction>(*form_, "sortDescendingAction")->setEnabled(true);
  QSignalSpy changed(edit, &Editor::changed);
  Keys(edit, key);
  QCOMPARE(changed.count(), 1);
  QVERIFY(edit->wholeText() == sorted);
  QVERIFY(Part<QAction>(*form_, "undoAction")->isEnabled());
  Part<QAction>(*form_, "undoAction")->trigger();
  QCOMPARE(changed.count(), 2);
  QVERIFY(edit->wholeText() == old);
  // A second undo takes back the first one, so it works as a redo; each step has to announce
  // itself with exactly one changed signal.
  Part<QAction>(*form_, "undoAction")->trigger();
  QCOMPARE(changed.count(), 3);
  QVERIFY(edit->wholeText() == sorted);
}

void MainWindowTest::helpOpensFileInCurrentFolder_data() {
  QTest::addColumn<bool>("elsewhere");
  QTest::addColumn<bool>("editor");
  QTest::addColumn<QString>("dialog");  // a file opened or saved in another folder first
  QTest::newRow("splash") << false << false << "";
  QTest::newRow("editor") << false << true << "";
  QTest::newRow("after a change of folder") << true << true << "";
  QTest::newRow("after a file was opened elsewhere") << false << true << "open";
  QTest::newRow("after a file was saved elsewhere") << false << true << "save";
}

void MainWindowTest::helpOpensFileInCurrentFolder() {
  QFETCH(bool, elsewhere);
  QFETCH(bool, editor);
  QFETCH(QString, dialog);
  // The program starts in a folder of the test's own, which it may write.
  const QString started = QDir::currentPath();
  QTemporaryDir start, other;
  QVERIFY(QDir::setCurrent(start.path()));
  // Read back from the system instead of taken from start.path(), so the expected URL has the same
  // form as the one built from the current folder, even if the temporary path contains a link.
  const QString before = QDir::currentPath();
  const QString otherPath = QDir(other.path()).canonicalPath();
  // F1 hands over a help file that is there; one in each folder.
  struct HelpFiles {
    QStringList paths;
    // A destructor, so the files go however the function is left, including the early return of a
    // failed check. It runs before the two folders are removed, as it was declared after them.
    ~HelpFiles() {
      for (const QString& p : paths) QFile::remove(p);
    }
  } help;
  for (const QString& folder : {before, otherPath}) {
    QFile f(folder + QStringLiteral("/Kelvaro.HLP"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    help.paths << f.fileName();
  }
  if (elsewhere) QVERIFY(QDir::setCurrent(other.path()));
  if (!dialog.isEmpty()) {
    // An existing file to open, a new one to save (no question to overwrite).
    const QString file = other.filePath(dialog + QStringLiteral(".txt"));
    if (dialog == QLatin1String("open")) {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Queued before the trigger below, which blocks in the file dialog. The path is captured by
    // value, so the callback does not depend on the block it was made in.
    QTimer::singleShot(0, this, [file] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        d->selectFile(file);
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
      }
    });
    (dialog == QLatin1String("open") ? Part<QAction>(*form_, "openAction") : Part<QAction>(*form_, "saveAsAction"))
        ->trigger();
    QVERIFY(!QApplication::activeModalWidget());
  }
  QWidget* target = form_.get();
  if (editor) {
    focusEditor();
    target = form_->editor();
  } else {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  Keys(target, QStringLiteral("F1"));
  // Set back before the comparisons, since a failing one returns at once and would leave later
  // tests in a folder about to be deleted.
  QDir::setCurrent(started);
  // Opening or saving a file moves the current folder to that file's folder, so those rows expect
  // the same place as the explicit change.
  const QString folder = elsewhere || !dialog.isEmpty() ? otherPath : before;
  QCOMPARE(recorder_.urls.size(), 1);
  QCOMPARE(recorder_.urls[0], QUrl::fromLocalFile(folder + QStringLiteral("/Kelvaro.HLP")));
  QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::helpFallsBackToThePage_data() {
  QTest::addColumn<bool>("page");   // the page is installed
  QTest::addColumn<bool>("local");  // the folder has a help file
  QTest::newRow("help file") << true << true;
  QTest::newRow("no help file: the page") << true << false;
  QTest::newRow("neither: a message") << false << false;
}

void MainWindowTest::helpFallsBackToThePage() {
  QFETCH(bool, page);
  QFETCH(bool, local);
  QTemporaryDir folder, data;
  const QString before = QDir::currentPath();
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  QVERIFY(QDir::setCurrent(folder.path()));
  // Points the search for installed data at an empty folder of the test's own, so a page installed
  // on the machine under /usr/share does not decide the result.
  qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());
  const QString pagePath = QDir(data.path()).canonicalPath() + QStringLiteral("/kelvaro/hilfe.html");
  if (page) {
    QVERIFY(QDir().mkpath(QFileInfo(pagePath).path()));
    QFile f(pagePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  if (local) {
    QFile f(folder.filePath(QStringLiteral("Kelvaro.HLP")));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QString shown, title;
  QWidget* owner = nullptr;
  // Runs only once an event loop does, which is inside the message box if one comes up. It copies
  // what the box shows before closing it, because the box may be gone after the trigger.
  QTimer::singleShot(0, this, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      title = box->windowTitle();
      owner = box->parentWidget();
      box->accept();
    }
  });
  Part<QAction>(*form_, "helpAction")->trigger();
  // Folder and environment are set back before the first comparison, as a failing one would skip
  // anything after it.
  QDir::setCurrent(before);
  qputenv("XDG_DATA_DIRS", dataDirs);
  // A help file in the current folder wins over the page, and the page over the message: with both
  // present, only the local file is opened.
  const QList<QUrl> expected =
      local  ? QList<QUrl>{QUrl::fromLocalFile(QDir(folder.path()).canonicalPath() + QStringLiteral("/Kelvaro.HLP"))}
      : page ? QList<QUrl>{QUrl::fromLocalFile(pagePath)}
             : QList<QUrl>{};
  QCOMPARE(recorder_.urls, expected);
  // The message appears only when nothing could be opened; opening something and also complaining
  // would fail here.
  QCOMPARE(shown.isEmpty(), page || local);
  if (!shown.isEmpty()) {
    QVERIFY2(shown.contains(QStringLiteral("man kelvaro")), qPrintable(shown));
    QCOMPARE(title, QStringLiteral("Kelvaro"));
    QCOMPARE(owner, form_.get());
  }
}

void MainWindowTest::aboutBoxFromMainWindow() {
  // Two showings: each a new box captioned from the window; a timer event
  // during the first reveals the editor behind it and leaves it open.
  QList<QPointer<QWidget>> boxes;
  QStringList captions;
  bool openAfterTimer = false;
  for (int showing = 0; showing < 2; ++showing) {
    QTimer::singleShot(0, this, [&] {
      QWidget* box = QApplication::activeModalWidget();
      QVERIFY(qobject_cast<AboutBox*>(box));
      boxes << box;
      captions << box->windowTitle();
      FireTimer(*form_);
      openAfterTimer = box->isVisible();
      // Ends the modal loop, so the trigger below returns and the next showing can begin.
      box->close();
    });
    Part<QAction>(*form_, "aboutAction")->trigger();
  }
  QCOMPARE(boxes.size(), 2);
  QCOMPARE(captions, QStringList({QStringLiteral("kelvaro"), QStringLiteral("kelvaro")}));
  QVERIFY(openAfterTimer);
  QVERIFY(form_->editor()->isVisible());
  QVERIFY(boxes[0].isNull() && boxes[1].isNull());  // destroyed after each showing
}

void MainWindowTest::germanQtTextsKeepKeyNames() {
  // Qt's own dialogs speak German in any locale, the menu still writes "Ctrl+".
  QTranslator* german = InstallQtTranslations();
  QVERIFY(german);
  // The button text is fetched while the translator is installed, since Qt translates it when the
  // button is made.
  const QString cancel = QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
  const QString open = QCoreApplication::translate("QFileDialog", "&Open");
  // Removed before the comparisons, so a failure does not leave the other tests with German texts.
  QCoreApplication::removeTranslator(german);
  delete german;
  QCOMPARE(cancel, QStringLiteral("Abbrechen"));
  QCOMPARE(open, QStringLiteral("&Öffnen"));
  QTranslator* again = InstallQtTranslations();
  QStringList shortcuts;
  for (QAction* entry : MenuEntries(form_->menuBar()))
    if (!entry->shortcut().isEmpty()) shortcuts << entry->shortcut().toString(QKeySequence::NativeText);
  QCoreApplication::removeTranslator(again);
  delete again;
  QCOMPARE(shortcuts, QStringList({"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Z", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A",
                                   "Ctrl+F", "F5", "F6", "F1"}));
}

void MainWindowTest::busyCursorDuringLongWork_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("F5") << "sortAscendingAction";
  QTest::newRow("F6") << "sortDescendingAction";
  QTest::newRow("undo of a sort") << "undoAction";
  // An empty name stands for opening a file, which the test does through openDocument because the
  // command would ask for a file first.
  QTest::newRow("open") << "";
}

void MainWindowTest::busyCursorDuringLongWork() {
  // While the text changes, the busy cursor is up, and the window has been
  // drawn whole before (a closed menu or dialog is gone from every part of
  // it); afterwards the cursor is gone.
  QFETCH(QString, command);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("l.txt"));
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("b\r\nc\r\na\r\n");
  }
  form_->showEditor();
  form_->editor()->setWholeText(u"b\r\nc\r\na\r\n");
  // Gives undo something to take back; done before the watch is set up, so it is not recorded.
  if (command == QLatin1String("undoAction")) Part<QAction>(*form_, "sortAscendingAction")->trigger();
  QStringList during;
  std::unique_ptr<PaintRecorder> paints;
  QStringList unpainted;
  // The changed signal comes in the middle of the work, so this is the moment to look at the
  // cursor and at what has been painted; after the trigger the cursor is already gone.
  const QMetaObject::Connection watch = connect(form_->editor(), &Editor::changed, this, [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    during << (cursor && cursor->shape() == Qt::WaitCursor ? QStringLiteral("busy") : QStringLiteral("idle"));
    if (paints) unpainted = paints->unpainted();
  });
  // The editor holds the same text as the file, so it is given another one first; loading the file
  // then really changes it.
  if (command.isEmpty()) form_->editor()->setWholeText(u"x");
  // Drops the entry made by the replacement above, which ran without a busy cursor.
  during.clear();
  QTest::qWait(50);  // nothing left to draw
  // Armed only after the window has settled, so what is recorded was painted because of the
  // command and not left over from showing the editor.
  paints = std::make_unique<PaintRecorder>(QList<QWidget*>{
      form_->editor()->viewport(), Part<QStatusBar>(*form_, "statusBar"), Part<QLabel>(*form_, "caretPanel")});
  if (command.isEmpty()) {
    form_->openDocument(file);
  } else {
    Part<QAction>(*form_, command.toLatin1().constData())->trigger();
  }
  // The lambda refers to local variables, while the editor lives until cleanup; the connection
  // must not outlast this function.
  disconnect(watch);
  // One entry means one change signal, so the work may not reach the editor in several announced
  // steps.
  QCOMPARE(during, QStringList{QStringLiteral("busy")});
  QVERIFY2(unpainted.isEmpty(), qPrintable(QStringLiteral("not drawn before the change: ") + unpainted.join(u',')));
  QVERIFY(!QApplication::overrideCursor());
}

// Written out instead of QTEST_MAIN to take the locale from the environment first and to set up
// PrivateSettings before any window is built. Objects are destroyed in reverse order, so the test
// goes first, then the settings, then the application. The exit code is qExec's count of failures,
// 0 when all tests pass.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  const apptest::PrivateSettings settings;
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindow_test.moc"
