// The main window with real widgets and real key events, offscreen.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/FAbout.h"
#include "app/FMain.h"
#include "app/Memo.h"

namespace {

// Drives a real TMainForm with key, mouse and resize events and checks its commands, menus,
// splash, caret panel, sorting, help and About box. init() builds and shows a new form, so a test
// starts on the splash; ShowEditor() or a direct TimerTimer() call brings out the memo without
// waiting for the timer. Keys() turns strings into key clicks, and results are read back from the
// memo, Panel0 or a signal spy. Modal dialogs are answered by a zero timer queued before the call
// that opens them. File URLs go to one recorder shared by the tests and emptied by init().
std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Presses each blank-separated key of `keys` on w; "Down*20" repeats.
void Keys(QWidget* w, const QString& keys) {
  // "Ctrl+Home Down*2 Right" gives four clicks: Ctrl+Home, Down, Down, Right. Each click is a
  // press and a release, so whatever the form does on key release has happened before the next
  // key.
  for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
    const QStringList parts = token.split(u'*');
    const int times = parts.size() > 1 ? parts[1].toInt() : 1;
    const QKeyCombination key = QKeySequence::fromString(parts[0])[0];
    for (int i = 0; i < times; ++i) QTest::keyClick(w, key.key(), key.keyboardModifiers());
  }
}

// What the menu bar holds, flattened: top-level menus and their entries.
QList<QAction*> MenuEntries(QMenuBar* bar) {
  // Each top-level menu comes right before its own entries, separators included, and submenus
  // further down are not entered. menuTree() finds its rows by position in this list, so the order
  // matters.
  QList<QAction*> all;
  for (QAction* top : bar->actions()) {
    all << top;
    if (top->menu()) all << top->menu()->actions();
  }
  return all;
}

}  // namespace

// Receives file URLs in place of the desktop. QDesktopServices calls open() by its name, given as
// a string in initTestCase(), so renaming the slot or changing its single QUrl parameter breaks
// the link without a compile error.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

// Qt Test calls each _data slot first and then its partner once per row, with init() and cleanup()
// around every row. A row therefore gets its own form and can leave it in any state.
class FMainTest : public QObject {
  Q_OBJECT

 private slots:
  // The handler is registered for the whole process and refers to recorder_, so cleanupTestCase()
  // has to unregister it before the test object goes.
  void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "open"); }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  void init() {
    form_ = std::make_unique<TMainForm>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    recorder_.urls.clear();
  }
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
  void helpOpensFileInCurrentFolder_data();
  void helpOpensFileInCurrentFolder();
  void aboutBoxFromMainWindow();
  void germanQtTextsKeepKeyNames();

 private:
  // The editor shown and focused in an active window.
  void FocusEditor() {
    // The order counts: a hidden memo cannot hold the focus, and key events are only routed as in
    // real use once the window is active. Activation and focus may arrive later through the event
    // loop, hence the waiting checks.
    form_->ShowEditor();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTRY_VERIFY(form_->memo->hasFocus());
  }
  // The area below the menu bar, status bar included. The form's own height also contains the menu
  // bar, which varies with style and font, so sizes are compared without it.
  QSize Content() const { return form_->size() - QSize(0, form_->menuBar()->height()); }

  std::unique_ptr<TMainForm> form_;
  UrlRecorder recorder_;
};

void FMainTest::commandTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("category");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("index");  // place in the command list
  int index = 0;
  // Rows must stand in the order of ActionList1, because index simply counts them: acUndo is 0,
  // acNew 1, acAbout 13. A command inserted in the middle needs its row at the same place, or all
  // later rows fail.
  auto row = [&index](const char* name, const char* category, const QString& caption,
                      const char* shortcut, bool enabled) {
    QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(category) << caption
                        << QString::fromLatin1(shortcut) << enabled << index++;
  };
  row("acUndo", "Edit", QStringLiteral("Rückgängig"), "", false);
  row("acNew", "File", QStringLiteral("Neu"), "Ctrl+N", true);
  // No shortcut on the command itself: Ctrl+O belongs to its menu entry, as menuTree_data() shows.
  // Save as, undo, cut, copy, paste and select all are split the same way.
  row("acOpen", "File", QStringLiteral("Ö&ffnen ..."), "", true);
  row("acSaveAs", "File", QStringLiteral("Speichern &als ..."), "", true);
  row("acSelAll", "Edit", QStringLiteral("&Alles markieren"), "", false);
  row("acCut", "Edit", QStringLiteral("Ausschneiden"), "", false);
  row("acCopy", "Edit", QStringLiteral("Kopieren"), "", false);
  row("acPaste", "Edit", QStringLiteral("Einfügen"), "", true);
  row("acExit", "File", QStringLiteral("Beenden"), "", true);
  row("acSort", "Data", QStringLiteral("Aufsteigend sortieren"), "F5", false);
  row("acSortDesc", "Data", QStringLiteral("Absteigend sortieren"), "F6", false);
  row("acFont", "Format", QStringLiteral("Schriftart ..."), "Ctrl+F", true);
  row("acHelp", "Help", QStringLiteral("Inhalt"), "F1", true);
  row("acAbout", "Help", QStringLiteral("Über ..."), "", true);
}

void FMainTest::commandTable() {
  QFETCH(QString, name);
  QFETCH(QString, category);
  QFETCH(QString, caption);
  QFETCH(QString, shortcut);
  QFETCH(bool, enabled);
  QFETCH(int, index);
  // Guards the indexing below and catches a command added without a row, since the table covers
  // exactly the places 0 to 13.
  QCOMPARE(form_->ActionList1.size(), 14);
  const QAction* command = form_->ActionList1[index];
  QCOMPARE(command->objectName(), name);
  QCOMPARE(command->property("category").toString(), category);
  QCOMPARE(command->text(), caption);
  QCOMPARE(command->shortcut().toString(QKeySequence::NativeText), shortcut);
  QCOMPARE(command->isEnabled(), enabled);
}

void FMainTest::menuTree_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");  // as shown, with its access key
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<QString>("command");
  int index = 0;
  // The position counts menus, entries and separators alike: Datei1 is 0, Neu1 is 1 and
  // Bearbeiten1 is 6, after the separator N1 at 4 and Beenden1 at 5.
  auto row = [&index](const char* name, const QString& caption, const char* shortcut,
                      const char* command) {
    QTest::newRow(name) << index++ << QString::fromLatin1(name) << caption
                        << QString::fromLatin1(shortcut) << QString::fromLatin1(command);
  };
  row("Datei1", QStringLiteral("&Datei"), "", "");
  row("Neu1", QStringLiteral("&Neu"), "Ctrl+N", "acNew");
  row("ffnen1", QStringLiteral("Ö&ffnen ..."), "Ctrl+O", "acOpen");
  row("Speichernals1", QStringLiteral("Speichern &als ..."), "Ctrl+S", "acSaveAs");
  row("N1", QString(), "", "");
  row("Beenden1", QStringLiteral("&Beenden"), "", "acExit");
  row("Bearbeiten1", QStringLiteral("&Bearbeiten"), "", "");
  row("Rckgngig1", QStringLiteral("&Rückgängig"), "Ctrl+Z", "acUndo");
  row("N2", QString(), "", "");
  row("Ausschneiden1", QStringLiteral("A&usschneiden"), "Ctrl+X", "acCut");
  row("Kopieren1", QStringLiteral("&Kopieren"), "Ctrl+C", "acCopy");
  row("Einfgen1", QStringLiteral("&Einfügen"), "Ctrl+V", "acPaste");
  row("N4", QString(), "", "");
  row("Allesauswhlen1", QStringLiteral("&Alles markieren"), "Ctrl+A", "acSelAll");
  row("Format1", QStringLiteral("&Format"), "", "");
  row("Schriftart1", QStringLiteral("&Schriftart ..."), "Ctrl+F", "acFont");
  row("Daten1", QStringLiteral("D&aten"), "", "");
  row("Sortieren1", QStringLiteral("&Aufsteigend sortieren"), "F5", "acSort");
  row("Absteigendsortieren1", QStringLiteral("A&bsteigend sortieren"), "F6", "acSortDesc");
  row("Hilfe1", QStringLiteral("&Hilfe"), "", "");
  row("Inhalt1", QStringLiteral("&Inhalt"), "F1", "acHelp");
  row("ber1", QStringLiteral("&Über ..."), "", "acAbout");
}

void FMainTest::menuTree() {
  QFETCH(int, index);
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QString, shortcut);
  QFETCH(QString, command);
  const QList<QAction*> entries = MenuEntries(form_->menuBar());
  QCOMPARE(entries.size(), 22);
  QAction* entry = entries[index];
  QCOMPARE(entry->objectName(), name);
  QCOMPARE(entry->text(), caption);
  QCOMPARE(entry->shortcut().toString(QKeySequence::NativeText), shortcut);
  // Top-level menus and separators have no command to follow, so their rows end here.
  if (command.isEmpty()) return;
  // The entry shows its command's caption and follows its enabled state.
  auto* bound = form_->findChild<QAction*>(command);
  QVERIFY(bound);
  // Access keys may differ between the two: "&Rückgängig" in the menu and "Rückgängig" on acUndo
  // count as the same caption.
  QCOMPARE(QString(entry->text()).remove(u'&'), QString(bound->text()).remove(u'&'));
  const bool enabled = bound->isEnabled();
  QCOMPARE(entry->isEnabled(), enabled);
  // Flipping the state works from either start: Kopieren1 begins disabled and must become enabled,
  // Neu1 the other way round. Nothing is put back, as the form is thrown away after the row.
  bound->setEnabled(!enabled);
  QCOMPARE(entry->isEnabled(), !enabled);
}

void FMainTest::shortcutRouting_data() {
  QTest::addColumn<bool>("editor");  // editor shown and focused, else the splash
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("runs");
  QTest::newRow("Ctrl+C, copy disabled") << true << "Ctrl+C" << "Kopieren1" << false << 0;
  QTest::newRow("Ctrl+C, copy enabled") << true << "Ctrl+C" << "Kopieren1" << true << 1;
  QTest::newRow("Ctrl+X, cut disabled") << true << "Ctrl+X" << "Ausschneiden1" << false << 0;
  QTest::newRow("Ctrl+X, cut enabled") << true << "Ctrl+X" << "Ausschneiden1" << true << 1;
  QTest::newRow("Ctrl+V, paste disabled") << true << "Ctrl+V" << "Einfgen1" << false << 0;
  QTest::newRow("Ctrl+V, paste enabled") << true << "Ctrl+V" << "Einfgen1" << true << 1;
  QTest::newRow("Ctrl+A, select all disabled") << true << "Ctrl+A" << "Allesauswhlen1" << false << 0;
  QTest::newRow("Ctrl+Z, undo disabled") << true << "Ctrl+Z" << "Rckgngig1" << false << 0;
  QTest::newRow("Ctrl+Z, undo enabled") << true << "Ctrl+Z" << "Rckgngig1" << true << 1;
  QTest::newRow("F5, sort disabled") << true << "F5" << "Sortieren1" << false << 0;
  QTest::newRow("F6, sort disabled") << true << "F6" << "Absteigendsortieren1" << false << 0;
  QTest::newRow("F5, sort enabled") << true << "F5" << "Sortieren1" << true << 1;
  QTest::newRow("Ctrl+N") << true << "Ctrl+N" << "Neu1" << true << 1;
  QTest::newRow("Ctrl+O, the entry's own") << true << "Ctrl+O" << "ffnen1" << true << 1;
  QTest::newRow("Ctrl+S, the entry's own") << true << "Ctrl+S" << "Speichernals1" << true << 1;
  QTest::newRow("Ctrl+F") << true << "Ctrl+F" << "Schriftart1" << true << 1;
  QTest::newRow("F1") << true << "F1" << "Inhalt1" << true << 1;
  // On the splash the memo is hidden and the key goes to the form itself, yet the menu's shortcuts
  // have to work just the same.
  QTest::newRow("splash: Ctrl+N") << false << "Ctrl+N" << "Neu1" << true << 1;
  QTest::newRow("splash: Ctrl+V") << false << "Ctrl+V" << "Einfgen1" << true << 1;
  QTest::newRow("splash: F5 disabled") << false << "F5" << "Sortieren1" << false << 0;
}

void FMainTest::shortcutRouting() {
  QFETCH(bool, editor);
  QFETCH(QString, key);
  QFETCH(QString, entry);
  QFETCH(bool, enabled);
  QFETCH(int, runs);
  Memo* memo = form_->memo;
  // Deliberately unsorted, so that a sort that did run would show in the text comparison at the
  // end.
  memo->setWholeText(u"beta\r\nalpha");
  QWidget* target = form_.get();
  if (editor) {
    FocusEditor();
    Keys(memo, QStringLiteral("Ctrl+Home Shift+End"));  // "beta" selected
    target = memo;
  } else {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  // Differs from the selected "beta", so both a copy and a paste would leave a trace.
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  const int selStart = memo->selStart();
  const int selLength = memo->selLength();

  auto* item = form_->findChild<QAction*>(entry);
  QVERIFY(item);
  const QList<QAction*> bound = form_->ActionList1;
  QAction* command = nullptr;
  // The command is found by its caption without ampersands: "&Aufsteigend sortieren" on Sortieren1
  // leads to acSort. This relies on no two commands sharing a caption.
  for (QAction* c : bound)
    if (QString(c->text()).remove(u'&') == QString(item->text()).remove(u'&')) command = c;
  QVERIFY(command);
  // Has to come before the signal blocker further down, which would also hold back the command's
  // changed() signal and with it the news that the enabled state is different.
  command->setEnabled(enabled);
  // The spy sits on the menu entry because the command's own signals are blocked during the key
  // press.
  QSignalSpy entryRuns(item, &QAction::triggered);
  // The command's own work is not under test here, only who gets the key.
  const QSignalBlocker quiet(command);

  Keys(target, key);
  QCOMPARE(entryRuns.count(), runs);
  // The memo must not act on the key by itself, even when the command is disabled: its own Ctrl+X
  // would remove "beta", Ctrl+V would put "clip" in its place, and Ctrl+C would overwrite the
  // clipboard.
  QCOMPARE(memo->wholeText(), std::u16string(u"beta\r\nalpha"));
  QCOMPARE(memo->selStart(), selStart);
  QCOMPARE(memo->selLength(), selLength);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
  QCOMPARE(memo->isVisible(), editor);
}

void FMainTest::splashThenEditor_data() {
  // Sizes of the area below the menu bar.
  QTest::addColumn<bool>("editor");
  QTest::addColumn<QSize>("request");
  QTest::addColumn<QSize>("expected");
  const QSize splash = TMainForm::kSplashContent;
  const QSize least = TMainForm::kMinimumContent;
  QTest::newRow("splash: smaller") << false << QSize(300, 200) << splash;
  QTest::newRow("splash: larger") << false << QSize(700, 560) << splash;
  // A default QSize is invalid, which splashThenEditor() takes as "do not resize": revealing the
  // editor must leave the window at the splash's size.
  QTest::newRow("editor: unchanged at first") << true << QSize() << splash;
  QTest::newRow("editor: the least") << true << least << least;
  QTest::newRow("editor: below the least") << true << QSize(100, 40) << least;
  // Width and height are limited separately: 100 is raised to the least width while the height of
  // 300 stays as asked.
  QTest::newRow("editor: narrow only") << true << QSize(100, 300) << QSize(least.width(), 300);
  QTest::newRow("editor: large") << true << QSize(780, 560) << QSize(780, 560);
}

void FMainTest::splashThenEditor() {
  QFETCH(bool, editor);
  QFETCH(QSize, request);
  QFETCH(QSize, expected);
  QCOMPARE(Content(), TMainForm::kSplashContent);
  if (editor) form_->TimerTimer();
  // The rows give sizes without the menu bar, so its height is added back: with a bar 22 pixels
  // high, 780 x 560 becomes a window of 780 x 582.
  if (request.isValid()) form_->resize(request + QSize(0, form_->menuBar()->height()));
  QTRY_COMPARE(Content(), expected);
  if (editor) {
    // Another timer event changes nothing.
    form_->TimerTimer();
    QCOMPARE(Content(), expected);
  }
  // The central widget and the status bar together fill the area below the menu bar with no gap.
  QCOMPARE(form_->centralWidget()->height() + form_->StatusBar->height(), expected.height());
  QCOMPARE(form_->memo->isVisible(), editor);
  QCOMPARE(form_->Image1->isVisible(), !editor);
  const QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The splash is held at one size by a maximum; showing the editor has to lift it to Qt's largest
  // widget size, or the window could not grow.
  QCOMPARE(form_->maximumSize() == maximum, editor);
  // The timer goes on running after the switch, so TimerTimer() will be called again with the
  // editor already in use. That is why the repeated call above must leave the size alone.
  QVERIFY(form_->Timer->isActive());
}

void FMainTest::splashState() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("kelvaro"));
  QCOMPARE(form_->Image1->geometry(), QRect(0, 0, 472, 488));
  QVERIFY(!form_->Image1->pixmap().isNull());
  QCOMPARE(form_->Image1->pixmap().size(), QSize(472, 488));
  QVERIFY(!form_->memo->isVisible());
  QCOMPARE(form_->StatusBar->height(), 19);
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 1"));
  QCOMPARE(form_->Panel0->width(), 75);
  QCOMPARE(form_->Panel0->alignment(), Qt::Alignment(Qt::AlignCenter));
  QCOMPARE(form_->Panel0->frameShadow(), QFrame::Sunken);
  QVERIFY(form_->Panel1->text().isEmpty());
  // The second panel stretches to the right end of the status bar, to within 40 pixels of the
  // window's edge.
  QVERIFY(form_->Panel1->geometry().right() > form_->width() - 40);
  QCOMPARE(form_->Timer->interval(), 15000);
  QVERIFY(form_->Timer->isActive());
  // Equal limits mean that the user cannot resize the splash.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  const QPoint centre = form_->screen()->availableGeometry().center();
  // Within the frame, which is unknown until the window first shows.
  QVERIFY((form_->frameGeometry().center() - centre).manhattanLength() <= 8);

  // The editor comes out focused.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  form_->TimerTimer();
  QTRY_VERIFY(form_->memo->hasFocus());
  QCOMPARE(form_->memo->geometry(), form_->centralWidget()->rect());
}

// The panel reads "column : line", both counted from 1.
void FMainTest::caretPanel_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("panel");
  const QString fiveLines = QStringLiteral("abcd\r\n").repeated(5);
  QStringList many;
  for (int i = 0; i < 1250; ++i) many << QStringLiteral("w");
  QTest::newRow("start") << "abc\r\ndef" << "Ctrl+End Ctrl+Home" << "1 : 1";
  QTest::newRow("after a tab, third line") << "a\r\nb\r\n\tc" << "Ctrl+Home Down*2 Right" << "2 : 3";
  QTest::newRow("end of a long line") << QString(300, u'x') + "\r\nx" << "Ctrl+Home End"
                                      << "301 : 1";
  // Five line breaks make six lines, the last of them empty.
  QTest::newRow("empty line after the last break") << "a\r\nb\r\nc\r\nd\r\ne\r\n" << "Ctrl+End"
                                                   << "1 : 6";
  // Columns count UTF-16 code units. The first Right passes the emoji's two units and the second
  // passes "x", so the caret stands after three units, in column 4.
  QTest::newRow("after a character outside the BMP")
      << QStringLiteral("\U0001F600xy") << "Ctrl+Home Right Right" << "4 : 1";
  QTest::newRow("selection made forwards")
      << fiveLines << "Ctrl+Home Down Right*2 Shift+Down*3 Shift+Home" << "3 : 2";
  QTest::newRow("selection made backwards")
      << fiveLines << "Ctrl+Home Down*4 Shift+Up*3 Shift+Right*2" << "3 : 2";
  // 1249 breaks give 1250 lines, and the number is expected without a thousands separator.
  QTest::newRow("line 1250") << many.join(QStringLiteral("\r\n")) << "Ctrl+End Home"
                             << "1 : 1250";
}

void FMainTest::caretPanel() {
  QFETCH(QString, text);
  QFETCH(QString, keys);
  QFETCH(QString, panel);
  form_->memo->setWholeText(U16(text));
  FocusEditor();
  Keys(form_->memo, keys);
  QCOMPARE(form_->Panel0->text(), panel);
}

void FMainTest::panelRefreshesOnlyOnEditorEvents() {
  Memo* memo = form_->memo;
  memo->setWholeText(U16(QStringLiteral("zeile\r\n").repeated(30)));
  FocusEditor();
  Keys(memo, QStringLiteral("Ctrl+Home"));
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 1"));

  // A held key moves the caret many times and refreshes once, on release.
  for (int i = 0; i < 20; ++i) QTest::keyPress(memo, Qt::Key_Down);
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 1"));
  QTest::keyRelease(memo, Qt::Key_Down);
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 21"));

  // A command moves the caret without touching the panel.
  memo->setWholeText(u"b\r\na");
  // trigger() does nothing on a disabled action, so the command is enabled first.
  form_->acSort->setEnabled(true);
  form_->acSort->trigger();
  QCOMPARE(memo->wholeText(), std::u16string(u"a\r\nb\r\n"));
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 21"));

  // A mouse press and a release refresh it.
  Keys(memo, QStringLiteral("Ctrl+End"));
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 3"));
  // Sent to the viewport, where a scroll area receives its mouse events. The point lies at the
  // left of the first line, hence "1 : 1".
  QTest::mousePress(memo->viewport(), Qt::LeftButton, {}, QPoint(1, 2));
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 1"));
  // Press and release give the same text, so the panel is overwritten in between; only a refresh
  // on release can bring "1 : 1" back.
  form_->Panel0->setText(QStringLiteral("-"));
  QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, QPoint(1, 2));
  QCOMPARE(form_->Panel0->text(), QStringLiteral("1 : 1"));
}

void FMainTest::sortCommands_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("changes");
  // Six lines become five: the second "apple" is dropped as a duplicate, while "Apple" and "Pear"
  // stay because they differ in case. The empty line sorts first, and descending order is the
  // exact reverse of ascending.
  const QString example = QStringLiteral("pear\r\nApple\r\napple\r\n\r\nPear\r\napple");
  QTest::newRow("example ascending") << example << "F5"
                                     << "\r\napple\r\nApple\r\npear\r\nPear\r\n" << 1;
  QTest::newRow("example descending") << example << "F6"
                                      << "Pear\r\npear\r\nApple\r\napple\r\n\r\n" << 1;
  // Sorted text that ends in a break is left untouched, so no change is signalled. The next row
  // lacks only that final break, and adding it counts as one change.
  QTest::newRow("already sorted") << "a\r\nb\r\nc\r\n" << "F5" << "a\r\nb\r\nc\r\n" << 0;
  QTest::newRow("sorted, no final break") << "a\r\nb\r\nc" << "F5" << "a\r\nb\r\nc\r\n" << 1;
  // Upper case comes first here, yet "apple" precedes "Apple" in the example above. A comparison
  // that always puts one case first cannot satisfy both rows.
  QTest::newRow("a A ascending") << "a\r\nA" << "F5" << "A\r\na\r\n" << 1;
  QTest::newRow("a A descending") << "a\r\nA" << "F6" << "a\r\nA\r\n" << 1;
  QTest::newRow("one line three times") << "x\r\nx\r\nx" << "F5" << "x\r\n" << 1;
}

void FMainTest::sortCommands() {
  QFETCH(QString, text);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  QFETCH(int, changes);
  Memo* memo = form_->memo;
  memo->setWholeText(U16(text));
  FocusEditor();
  form_->acSort->setEnabled(true);
  form_->acSortDesc->setEnabled(true);
  // Created after the text is set, so that only the sort's own signals are counted. At most one is
  // expected, however many lines move.
  QSignalSpy changed(memo, &Memo::changed);
  Keys(memo, key);
  QCOMPARE(QString::fromStdU16String(memo->wholeText()), expected);
  QCOMPARE(changed.count(), changes);
}

void FMainTest::helpOpensFileInCurrentFolder_data() {
  QTest::addColumn<bool>("elsewhere");
  QTest::addColumn<bool>("editor");
  QTest::addColumn<QString>("dialog");  // a file opened or saved in another folder first
  QTest::newRow("splash") << false << false << "";
  QTest::newRow("editor") << false << true << "";
  QTest::newRow("after a change of folder") << true << true << "";
  // Accepting a file dialog in another folder has to make that folder the current one, and help is
  // then looked for there.
  QTest::newRow("after a file was opened elsewhere") << false << true << "open";
  QTest::newRow("after a file was saved elsewhere") << false << true << "save";
}

void FMainTest::helpOpensFileInCurrentFolder() {
  QFETCH(bool, elsewhere);
  QFETCH(bool, editor);
  QFETCH(QString, dialog);
  const QString before = QDir::currentPath();
  QTemporaryDir other;
  // The system reports the current folder with symbolic links resolved; a temporary folder reached
  // through a link would otherwise compare unequal.
  const QString otherPath = QDir(other.path()).canonicalPath();
  if (elsewhere) QVERIFY(QDir::setCurrent(other.path()));
  if (!dialog.isEmpty()) {
    // An existing file to open, a new one to save (no question to overwrite).
    const QString file = other.filePath(dialog + QStringLiteral(".txt"));
    if (dialog == QLatin1String("open")) {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The command blocks in its dialog, so the answer is queued first and runs inside the dialog's
    // own event loop.
    QTimer::singleShot(0, this, [file] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        d->selectFile(file);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
      }
    });
    // A native dialog would not be a Qt widget that the queued answer could find and fill in.
    for (QFileDialog* d : {form_->dlgOpen, form_->dlgSave}) d->setOption(QFileDialog::DontUseNativeDialog);
    (dialog == QLatin1String("open") ? form_->acOpen : form_->acSaveAs)->trigger();
    QVERIFY(!QApplication::activeModalWidget());
  }
  QWidget* target = form_.get();
  if (editor) {
    FocusEditor();
    target = form_->memo;
  } else {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  Keys(target, QStringLiteral("F1"));
  // The current folder belongs to the whole process. It is restored ahead of the final checks
  // because a failing one leaves the function at once.
  QDir::setCurrent(before);
  const QString folder = elsewhere || !dialog.isEmpty() ? otherPath : before;
  QCOMPARE(recorder_.urls.size(), 1);
  // Help is asked for by path alone: the test puts no such file into the temporary folder, and the
  // URL must be opened all the same.
  QCOMPARE(recorder_.urls[0], QUrl::fromLocalFile(folder + QStringLiteral("/Kelvaro.HLP")));
  QVERIFY(!QApplication::activeModalWidget());
}

void FMainTest::aboutBoxFromMainWindow() {
  // Two showings: each a new box captioned from the window; a timer event
  // during the first reveals the editor behind it and leaves it open.
  QList<QPointer<QWidget>> boxes;
  QStringList captions;
  bool openAfterTimer = false;
  for (int showing = 0; showing < 2; ++showing) {
    // Capturing locals by reference works because trigger() does not return until this callback
    // has closed the box.
    QTimer::singleShot(0, this, [&] {
      QWidget* box = QApplication::activeModalWidget();
      QVERIFY(qobject_cast<TAboutForm*>(box));
      boxes << box;
      captions << box->windowTitle();
      form_->TimerTimer();
      openAfterTimer = box->isVisible();
      box->close();
    });
    form_->acAbout->trigger();
  }
  QCOMPARE(boxes.size(), 2);
  QCOMPARE(captions, QStringList({QStringLiteral("kelvaro"), QStringLiteral("kelvaro")}));
  QVERIFY(openAfterTimer);
  QVERIFY(form_->memo->isVisible());
  QVERIFY(boxes[0].isNull() && boxes[1].isNull());  // destroyed after each showing
}

void FMainTest::germanQtTextsKeepKeyNames() {
  // Qt's own dialogs speak German, the menu still writes "Ctrl+".
  QTranslator* german = InstallQtTranslations(QLocale(QLocale::German, QLocale::Germany));
  QVERIFY(german);
  const QString cancel = QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
  const QString open = QCoreApplication::translate("QFileDialog", "&Open");
  // The texts are fetched while German is installed, and the translator is removed before they are
  // compared, so that a failure does not leave German texts to the tests that follow.
  QCoreApplication::removeTranslator(german);
  delete german;
  QCOMPARE(cancel, QStringLiteral("Abbrechen"));
  QCOMPARE(open, QStringLiteral("&Öffnen"));
  QTranslator* again = InstallQtTranslations(QLocale(QLocale::German, QLocale::Germany));
  QStringList shortcuts;
  // Qt translates key names at the moment NativeText is asked for, and its German texts would
  // write "Strg+". The shortcuts are therefore read while the translator is installed, in menu
  // order.
  for (QAction* entry : MenuEntries(form_->menuBar()))
    if (!entry->shortcut().isEmpty()) shortcuts << entry->shortcut().toString(QKeySequence::NativeText);
  QCoreApplication::removeTranslator(again);
  delete again;
  QCOMPARE(shortcuts, QStringList({"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Z", "Ctrl+X", "Ctrl+C",
                                   "Ctrl+V", "Ctrl+A", "Ctrl+F", "F5", "F6", "F1"}));
}

int main(int argc, char** argv) {
  // A C or C++ program starts in the "C" locale; this takes over the one set in the environment.
  // The application is created before the test object and so outlives it and its widgets.
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  FMainTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "FMain_test.moc"
