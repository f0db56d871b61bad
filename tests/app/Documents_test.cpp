// SPDX-License-Identifier: GPL-3.0-or-later
// The document in the main window: the save question before New, Open, a
// drop and closing; the file dialogs; the command line; drops. Dialogs are
// driven for real as they come up.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <clocale>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/Editor.h"
#include "app/EditorFile.h"
#include "app/MainWindow.h"
#include "app/SaveQuestion.h"
#include "tests/app/DialogDriver.h"
#include "tests/app/WindowParts.h"
#include "textfile/FileError.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace {

using apptest::DialogDriver;
using apptest::DropUrls;
using apptest::Q;
using apptest::ReadBytes;
using apptest::WriteBytes;

// A file under a name given as bytes, which need not be UTF-8.
void WriteRaw(const QByteArray& path, const QByteArray& bytes) {
  // QFile takes its name as a QString and encodes it on the way to the system; the POSIX call gets
  // the bytes unchanged.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed check returns from this helper only. The failure is recorded, but the calling test
  // goes on.
  QVERIFY(fd >= 0);
  QCOMPARE(::write(fd, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
  ::close(fd);
}

// Press and release pass through the button's own event handling, so its handlers run as they do
// for a user.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Types name into a file dialog and confirms it. The dialog has read its
// folder and its name field has the focus, as when a user gets to type.
DialogDriver::Act TypeFileName(const QString& name) {
  // The name is captured by value: the driver keeps the step and runs it later, when the caller's
  // string may be gone.
  return [name](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    // Qt's own dialog gives its name field this object name. A dialog without the field is
    // rejected, so the test fails on its later checks instead of waiting.
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The model reads the folder in the background, so the wait below polls its row count for up
    // to 2000 ms. The result is dropped: a folder that stays empty only costs the time, and typing
    // goes on.
    const auto* model = d->findChild<QFileSystemModel*>();
    if (!dialog || !edit || !model) return d->reject();
    (void)QTest::qWaitFor([&] { return model->rowCount(model->index(dialog->directory().absolutePath())) > 0; }, 2000);
    QApplication::setActiveWindow(d);
    edit->setFocus();
    // The typed name must replace the proposed one, not be added to it.
    edit->selectAll();
    // Key clicks know only ASCII; other characters come as input.
    for (qsizetype i = 0; i < name.size(); ++i) {
      if (name[i].unicode() < 0x80) {
        QTest::keyClicks(edit, name.mid(i, 1));
      } else {
        // A surrogate pair has to go in as one piece. For U+1F600 n is 2: both units are inserted,
        // i moves on by 1 here and by 1 in the loop head.
        const qsizetype n = name[i].isHighSurrogate() ? 2 : 1;
        edit->insert(name.mid(i, n));
        i += n - 1;
      }
    }
    // QFileDialog overrides accept() as protected, so it is called through QDialog. The virtual
    // call still runs the file dialog's checks, such as the question before overwriting, so the
    // dialog may stay open and a second one come up inside this call.
    d->accept();
  };
}

DialogDriver::Act Reject() {
  return [](QDialog* d) { d->reject(); };
}

// The question's answers, and its close box and Esc.
void Answer(DialogDriver& driver, const QString& answer) {
  // This only queues the reply, so it must be called before the command that raises the question.
  // An answer that matches no name below, such as "close box", closes the window.
  driver.then("SaveQuestion", [answer](QDialog* d) {
    // The cast holds because the driver runs a step only when the dialog's class name equals the
    // step's kind.
    auto* q = static_cast<SaveQuestion*>(d);
    if (answer == QLatin1String("Ja"))
      Click(Part<QPushButton>(*q, "yesButton"));
    else if (answer == QLatin1String("Nein"))
      Click(Part<QPushButton>(*q, "noButton"));
    else if (answer == QLatin1String("Abbrechen"))
      Click(Part<QPushButton>(*q, "cancelButton"));
    else if (answer == QLatin1String("Esc"))
      QTest::keyClick(q, Qt::Key_Escape);
    else
      q->windowHandle()->close();  // its close box
  });
}

// What a label shows, markup rendered, as a screen reader reads it.
QString Shown(QLabel* label) {
  // Without an accessible interface the result is empty, which makes the callers' comparisons with
  // a name fail.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
  return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

// Qt Test calls init() before and cleanup() after every test function and every data row, so each
// gets a new window. The folder is shared by the whole run: files that a test adds under other
// names stay there unless the test removes them itself.
class DocumentsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    a_ = dir_.filePath(QStringLiteral("a.txt"));
    b_ = dir_.filePath(QStringLiteral("b.txt"));
    // Both files are written afresh each time because tests save over them;
    // saveAsAsksBeforeOverwriting() leaves "neu" in b.txt.
    WriteBytes(a_, "alpha\r\n");
    WriteBytes(b_, "beta\r\n");
    folder_ = QFile::encodeName(dir_.path());
    // The byte 0xFF occurs nowhere in UTF-8, so this name cannot be read as text.
    WriteRaw(folder_ + "/\xff.txt", "latin\r\n");
    // From the second call on both links already exist and link() returns false; the result is
    // ignored for that reason.
    QFile::link(a_, dir_.filePath(QStringLiteral("link")));
    QFile::link(dir_.path(), dir_.filePath(QStringLiteral("folderlink")));
    makeForm({});
  }
  void cleanup() {
    form_.reset();
    // questionBeforeCommands() takes the existence of c.txt as proof of a save. A leftover would
    // also bring up an overwrite question that no step expects.
    QFile::remove(dir_.filePath(QStringLiteral("c.txt")));
    ::unlink(folder_ + "/\xff.txt");  // beyond QDir's reach
  }

  void questionBeforeCommands_data();
  void questionBeforeCommands();
  void loadErrorChangesNothing_data();
  void loadErrorChangesNothing();
  void openingTheShownTextRaisesNoChange();
  void fileNamesAcrossCommands();
  void saveAsAsksBeforeOverwriting();
  void overwriteQuestionIsPlainText();
  void fileDialogColumnsShowTheirTextWhole_data();
  void fileDialogColumnsShowTheirTextWhole();
  void unicodeFileNames();
  void commandLine_data();
  void commandLine();
  void drops_data();
  void drops();
  void dragOfTextStillEdits();
  void utf16BigEndianRoundTrip();
  void formatSurvivesNew();
  void legacyListTakesTheLocalesCharsetForATypedCharacter();
  void bigListSavesWhatTheWholeTextGives_data();
  void bigListSavesWhatTheWholeTextGives();
  void sessionEnd_data();
  void sessionEnd();
  void interruptedSaveIsOffered_data();
  void interruptedSaveIsOffered();

 private:
  void makeForm(const QStringList& arguments) {
    // The old window goes before the new one is built; the assignment alone would have both alive
    // for a moment.
    form_.reset();
    form_ = std::make_unique<MainWindow>(arguments);
    form_->setSaveQuestion(new SaveQuestion(form_.get()));
    form_->show();
    // Tests close the form through windowHandle(), which is null until the native window exists,
    // and they check what is visible.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void type(const QString& text) { QTest::keyClicks(form_->editor(), text); }
  // Brings the form into a named state.
  void reach(const QString& state) {
    if (state == QLatin1String("unloaded")) {
      form_->showEditor();
    } else if (state == QLatin1String("typed")) {
      form_->showEditor();
      type(QStringLiteral("typed"));
    } else {
      // Every other state starts from a.txt. "loaded" stops there, unmodified; "changed" types one
      // letter on top, which sets the modified mark while the file name stays.
      form_->openDocument(a_);
      if (state == QLatin1String("changed")) type(QStringLiteral("x"));
    }
  }

  // Removed with everything in it when the test object goes, after the last test.
  QTemporaryDir dir_;
  // The folder's path as bytes, for joining with names that are not UTF-8.
  QByteArray folder_;
  QString a_, b_;
  std::unique_ptr<MainWindow> form_;
};

void DocumentsTest::questionBeforeCommands_data() {
  QTest::addColumn<QString>("state");    // unloaded, loaded, changed (loaded + typing), typed
  QTest::addColumn<QString>("command");  // New, Open, Drop, Exit, Close box
  QTest::addColumn<QString>("answer");   // "" when no question comes
  QTest::addColumn<QString>("save");     // in the save dialog: save, cancel, fail
  QTest::addColumn<bool>("proceeds");
  auto row = [](const char* state, const char* command, const char* answer, const char* save, bool proceeds) {
    // All four words go into the row's name, as in "changed, New, Ja save", so that a failure
    // names its combination.
    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3 %4").arg(state, command, answer, save)))
        << state << command << answer << save << proceeds;
  };
  // Eight rows for each of the five commands make 40; the typed rows below bring the table to 44.
  for (const char* command : {"New", "Open", "Drop", "Exit", "Close box"}) {
    row("unloaded", command, "", "", true);
    row("loaded", command, "", "", true);
    row("changed", command, "Ja", "save", true);
    row("changed", command, "Ja", "cancel", false);
    // Here the user wanted to save and could not. The command has to stop, or the text would be
    // lost.
    row("changed", command, "Ja", "fail", false);
    row("changed", command, "Nein", "", true);
    row("changed", command, "Abbrechen", "", false);
    row("changed", command, "close box", "", false);
  }
  // A list typed from scratch is protected as well.
  row("typed", "New", "Abbrechen", "", false);
  row("typed", "Open", "Nein", "", true);
  row("typed", "Drop", "Ja", "save", true);
  row("typed", "Exit", "Esc", "", false);
}

// All expected dialogs are queued before the command is triggered, because they run modally inside
// it: control comes back here only when the last one has closed. The state taken beforehand is
// what a refused command must leave behind.
void DocumentsTest::questionBeforeCommands() {
  QFETCH(QString, state);
  QFETCH(QString, command);
  QFETCH(QString, answer);
  QFETCH(QString, save);
  QFETCH(bool, proceeds);
  reach(state);
  const std::u16string before = form_->editor()->wholeText();
  const bool modified = form_->isModified();
  const bool loaded = NamesAFile(*form_);
  const QString panel = Part<QLabel>(*form_, "fileNamePanel")->text();
  // A row names an answer exactly when the form should be modified, so this also proves that
  // reach() brought about the wanted state.
  QCOMPARE(modified, !answer.isEmpty());

  const QString c = dir_.filePath(QStringLiteral("c.txt"));
  // The folder "missing" does not exist, so creating a file in it fails whatever rights the user
  // has.
  const QString failing = dir_.filePath(QStringLiteral("missing/c.txt"));
  DialogDriver driver;
  // Steps are taken strictly from the front, so they must be queued in the order the dialogs
  // appear. For changed, Open, Ja, save that is SaveQuestion, QFileDialog for c.txt, QFileDialog
  // for b.txt.
  if (!answer.isEmpty()) Answer(driver, answer);
  if (save == QLatin1String("save")) driver.then("QFileDialog", TypeFileName(c));
  if (save == QLatin1String("cancel")) driver.then("QFileDialog", Reject());
  if (save == QLatin1String("fail")) {
    driver.then("QFileDialog", TypeFileName(failing));
    // The failed save reports itself in a message box, whose text the driver records for the check
    // below.
    driver.then("QMessageBox", [](QDialog* d) { d->accept(); });
  }
  const bool opens = command == QLatin1String("Open") || command == QLatin1String("Drop");
  // Where the command must stop no step is queued, so an open dialog that came up anyway would be
  // logged as unexpected. A drop brings its path along and needs no dialog.
  if (command == QLatin1String("Open") && proceeds) driver.then("QFileDialog", TypeFileName(b_));

  if (command == QLatin1String("New")) Part<QAction>(*form_, "newAction")->trigger();
  if (command == QLatin1String("Open")) Part<QAction>(*form_, "openAction")->trigger();
  if (command == QLatin1String("Drop")) DropUrls(form_->editor(), {QUrl::fromLocalFile(b_)});
  if (command == QLatin1String("Exit")) Part<QAction>(*form_, "exitAction")->trigger();
  // Closing through the window handle sends the close event the way the frame's close box does.
  if (command == QLatin1String("Close box")) form_->windowHandle()->close();

  QVERIFY2(driver.finished(), qPrintable(driver.seen.join(u',')));
  // finished() shows only that no step is left over. A dialog too many is rejected by the driver
  // and noticed through this mark alone.
  QVERIFY2(!driver.seen.join(u',').contains(QLatin1String("unexpected")), qPrintable(driver.seen.join(u',')));
  if (save == QLatin1String("fail")) {
    // The error box puts a full stop after the path, so the text ends in "c.txt.".
    QCOMPARE(driver.messages, QStringList(QStringLiteral("Cannot create file %1.").arg(failing)));
  }
  QCOMPARE(QFile::exists(c), save == QLatin1String("save"));
  // The file is read back through the program's own loader, so the text is compared and not the
  // bytes.
  if (save == QLatin1String("save")) QCOMPARE(Q(kelvaro::LoadTextFile(c.toStdU16String()).text), Q(before));

  const bool closes = command == QLatin1String("Exit") || command == QLatin1String("Close box");
  // Only a closing command that was let through hides the window; after New, Open and Drop it
  // stays up.
  QCOMPARE(form_->isVisible(), !(closes && proceeds));
  // A refused command must be without trace: text, modified mark, file name and panel are as they
  // were.
  if (!proceeds) {
    QCOMPARE(Q(form_->editor()->wholeText()), Q(before));
    QCOMPARE(form_->isModified(), modified);
    QCOMPARE(NamesAFile(*form_), loaded);
    QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), panel);
  } else if (opens) {
    QCOMPARE(Q(form_->editor()->wholeText()), QStringLiteral("beta\r\n"));
    QVERIFY(!form_->isModified());
    QVERIFY(NamesAFile(*form_));
    QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QStringLiteral("b.txt"));
  } else if (command == QLatin1String("New")) {
    QVERIFY(form_->editor()->isEmpty());
    QVERIFY(!form_->isModified());
    QVERIFY(!NamesAFile(*form_));
    // With the undo history kept, one undo would bring back the list that New has just cleared.
    QVERIFY(!form_->editor()->canUndo());
    QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QString());
  }
}

void DocumentsTest::loadErrorChangesNothing_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("name");  // relative to the folder
  // clang-format off
  QTest::newRow("splash, missing file") << "splash" << "none.txt";
  QTest::newRow("loaded, missing file") << "loaded" << "none.txt";
  QTest::newRow("changed, missing file") << "changed" << "none.txt";
  // The empty name stands for the folder itself, which exists but cannot be read as a list.
  QTest::newRow("changed, a folder") << "changed" << "";
  // clang-format on
}

void DocumentsTest::loadErrorChangesNothing() {
  QFETCH(QString, state);
  QFETCH(QString, name);
  // "splash" is the state init() leaves: neither showEditor() nor openDocument() has been called
  // yet.
  if (state != QLatin1String("splash")) reach(state);
  const std::u16string before = form_->editor()->wholeText();
  const bool modified = form_->isModified(), loaded = NamesAFile(*form_), canUndo = form_->editor()->canUndo();
  const QString panel = Part<QLabel>(*form_, "fileNamePanel")->text(), openName = form_->openDialogName(),
                saveName = form_->saveDialogName();
  const QString path = name.isEmpty() ? dir_.path() : dir_.filePath(name);
  try {
    form_->openDocument(path);
    QFAIL("the load did not fail");
  } catch (const kelvaro::FileError& e) {
    // Only the start of the message is compared; the code after it is left open, since the rows
    // fail for different reasons.
    QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Win32 Error.  Code: ")), e.what());
  }
  QCOMPARE(Q(form_->editor()->wholeText()), Q(before));
  QCOMPARE(form_->isModified(), modified);
  QCOMPARE(NamesAFile(*form_), loaded);
  QCOMPARE(form_->editor()->canUndo(), canUndo);
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), panel);
  QCOMPARE(form_->openDialogName(), openName);
  QCOMPARE(form_->saveDialogName(), saveName);
  // A failed load must not swap the views either: the editor stays hidden and the splash visible
  // if that was so before.
  QCOMPARE(form_->editor()->isVisible(), state != QLatin1String("splash"));
  QCOMPARE(Part<QLabel>(*form_, "splash")->isVisible(), state == QLatin1String("splash"));
}

void DocumentsTest::openingTheShownTextRaisesNoChange() {
  // The editor keeps its text, and the document is loaded and unchanged.
  form_->editor()->setWholeText(u"alpha\r\n");
  // Makes sure that the mark is set at this point, so that finding it cleared below is the work of
  // openDocument().
  QVERIFY(form_->isModified());
  // The spy starts after setWholeText(), so that call's own signal is not counted.
  QSignalSpy changes(form_->editor(), &Editor::changed);
  form_->openDocument(a_);
  QCOMPARE(int(changes.count()), 0);
  QVERIFY(!form_->isModified());
  QVERIFY(NamesAFile(*form_));
  QVERIFY(!form_->editor()->canUndo());
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QStringLiteral("a.txt"));
}

void DocumentsTest::fileNamesAcrossCommands() {
  // Open a.txt, save as c.txt: the panel and the open dialog keep a.txt,
  // the save dialog proposes c.txt. New empties all of them.
  const QString c = dir_.filePath(QStringLiteral("c.txt"));
  form_->openDocument(a_);
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QStringLiteral("a.txt"));
  QString proposed;
  // Reads the name field as the dialog came up, so it has to run before anything is typed.
  auto proposes = [&proposed](QDialog* d) {
    proposed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
  };
  {
    DialogDriver driver;
    driver.then("QFileDialog", [&](QDialog* d) {
      proposes(d);
      // TypeFileName() only builds the step; the second pair of brackets runs it at once on this
      // dialog.
      TypeFileName(c)(d);
    });
    Part<QAction>(*form_, "saveAsAction")->trigger();
    QVERIFY(driver.finished());
  }
  // Nothing had been saved yet, so the proposal is still the opened file's name.
  QCOMPARE(proposed, QStringLiteral("a.txt"));
  QCOMPARE(ReadBytes(c), QByteArray("alpha\r\n"));
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QStringLiteral("a.txt"));
  // The same name field is read in both dialogs. By now they must differ: c.txt when saving, a.txt
  // when opening.
  for (QAction* command : {Part<QAction>(*form_, "saveAsAction"), Part<QAction>(*form_, "openAction")}) {
    DialogDriver driver;
    driver.then("QFileDialog", [&](QDialog* d) {
      proposes(d);
      d->reject();
    });
    command->trigger();
    QVERIFY(driver.finished());
    QCOMPARE(proposed,
             command == Part<QAction>(*form_, "openAction") ? QStringLiteral("a.txt") : QStringLiteral("c.txt"));
  }

  // Unchanged after the save until the next change.
  QVERIFY(!form_->isModified());
  QTest::keyClicks(form_->editor(), QStringLiteral("y"));
  QVERIFY(form_->isModified());

  // A made-up position is put in the panel first. If the caret stood at the start anyway, "1 : 1"
  // would otherwise not prove that New rewrote it.
  Part<QLabel>(*form_, "caretPanel")->setText(QStringLiteral("3 : 4"));
  DialogDriver driver;
  // The letter typed above has modified the list, so New asks first.
  Answer(driver, QStringLiteral("Nein"));
  Part<QAction>(*form_, "newAction")->trigger();
  QVERIFY(driver.finished());
  QCOMPARE(Part<QLabel>(*form_, "caretPanel")->text(), QStringLiteral("1 : 1"));
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QString());
  QCOMPARE(form_->openDialogName(), QString());
  QCOMPARE(form_->saveDialogName(), QString());
  // The earlier driver is still installed. Qt calls the filter installed last first, so this one's
  // step is queued ahead and has closed the dialog before the other looks at it.
  DialogDriver after;
  after.then("QFileDialog", [&](QDialog* d) {
    proposes(d);
    d->reject();
  });
  Part<QAction>(*form_, "openAction")->trigger();
  // The loop above left "a.txt" in this variable, so an empty string can only come from the dialog
  // just shown.
  QCOMPARE(proposed, QString());
}

void DocumentsTest::saveAsAsksBeforeOverwriting() {
  form_->showEditor();
  QTest::keyClicks(form_->editor(), QStringLiteral("neu"));
  // Declining has to come first: b.txt still holds its old bytes then and the text is still
  // unsaved. After the overwrite neither is true.
  for (const bool overwrite : {false, true}) {
    DialogDriver driver;
    driver.then("QFileDialog", TypeFileName(b_));
    // This box comes up inside the file dialog's accept(), while the step before it is still
    // running.
    driver.then("QMessageBox", [overwrite](QDialog* d) {
      auto* box = static_cast<QMessageBox*>(d);
      Click(box->button(overwrite ? QMessageBox::Yes : QMessageBox::No));
      // Declining goes back to the file dialog, which is then cancelled.
      if (!overwrite)
        QTimer::singleShot(0, box->parentWidget(), [fd = box->parentWidget()] { static_cast<QDialog*>(fd)->reject(); });
    });
    Part<QAction>(*form_, "saveAsAction")->trigger();
    QVERIFY2(driver.finished(), qPrintable(driver.seen.join(u',')));
    // The typed text has no line end, and none is added on saving.
    QCOMPARE(ReadBytes(b_), overwrite ? QByteArray("neu") : QByteArray("beta\r\n"));
    QCOMPARE(form_->isModified(), !overwrite);
  }
  // No extension added.
  const QString bare = dir_.filePath(QStringLiteral("bare"));
  // No question is expected this time, because no file of that name exists yet.
  DialogDriver driver;
  driver.then("QFileDialog", TypeFileName(bare));
  Part<QAction>(*form_, "saveAsAction")->trigger();
  // ReadBytes() gives "<missing>" for a file it cannot open, so a name with an added extension
  // would fail here.
  QCOMPARE(ReadBytes(bare), QByteArray("neu"));
}

void DocumentsTest::fileDialogColumnsShowTheirTextWhole_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<int>("width");
  // Two commands at two widths give four rows.
  for (const char* command : {"openAction", "saveAsAction"})
    for (int width : {560, 1400})
      QTest::newRow(QByteArray(command) + " " + QByteArray::number(width)) << command << width;
}

void DocumentsTest::fileDialogColumnsShowTheirTextWhole() {
  // In the detailed view, size, type and date need no more room than they
  // have, narrow or wide; the name takes what is left.
  QFETCH(QString, command);
  QFETCH(int, width);
  QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("Verzeichnis")));
  // Shown as "1,023.00 KiB", or "1.023,00 KiB".
  WriteBytes(dir_.filePath(QStringLiteral("mittel.txt")), QByteArray(qsizetype{1023} * 1024, 'x'));
  // Qt's dialog would take its columns from an earlier run's settings.
  const apptest::PrivateSettings settings;
  // Both live outside the step, because the dialog is closed by the time they are checked.
  QStringList cut;
  int rows = 0;
  DialogDriver driver;
  driver.then("QFileDialog", [&](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    auto* details = d->findChild<QTreeView*>();
    if (!dialog || !details) return d->reject();
    dialog->setDirectory(dir_.path());
    // The size, type and date columns are shown in the detailed view only.
    dialog->setViewMode(QFileDialog::Detail);
    dialog->resize(width, 420);
    // Polled until it holds, since the columns may be adjusted after the folder is read. Each pass
    // starts cut anew, so only the last state of the dialog counts.
    const auto fits = [&] {
      cut.clear();
      QAbstractItemModel* model = details->model();
      const QModelIndex folder = details->rootIndex();
      rows = model->rowCount(folder);
      // The style option brings in the view's font, on which the width a cell asks for depends.
      QStyleOptionViewItem option;
      option.initFrom(details->viewport());
      for (int row = 0; row < rows; ++row) {
        // Column 0 is the name, which may be shortened, so the check starts at 1.
        for (int column = 1; column < model->columnCount(folder); ++column) {
          const QModelIndex cell = model->index(row, column, folder);
          const int needs = details->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
          if (needs > details->columnWidth(column))
            cut << QStringLiteral("%1 needs %2 px of %3")
                       .arg(cell.data().toString())
                       .arg(needs)
                       .arg(details->columnWidth(column));
        }
      }
      // The folder holds at least a.txt, b.txt, link, folderlink, Verzeichnis and mittel.txt.
      // Without the count an empty table would pass, having nothing to cut.
      return rows >= 6 && cut.isEmpty();
    };
    (void)QTest::qWaitFor(fits, 3000);
    d->reject();
  });
  Part<QAction>(*form_, qPrintable(command))->trigger();
  // cleanup() does not know these two. They go before the checks, because a failed check returns
  // at once and would leave them for later tests.
  QDir(dir_.path()).rmdir(QStringLiteral("Verzeichnis"));
  QFile::remove(dir_.filePath(QStringLiteral("mittel.txt")));
  QVERIFY2(driver.finished(), qPrintable(driver.seen.join(u',')));
  // Asked again here because the result of the wait was dropped.
  QVERIFY(rows >= 6);
  QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

void DocumentsTest::overwriteQuestionIsPlainText() {
  // Qt's question to replace a file names it: as the name reads, never as
  // markup that could hide the question.
  const QString name = QStringLiteral("Liste.txt wird neu angelegt. Fortfahren?<font size=1 color=#efefef>");
  const QString path = dir_.filePath(name);
  // The file has to exist already, or Qt would have nothing to ask.
  WriteBytes(path, "alt\r\n");
  form_->showEditor();
  QTest::keyClicks(form_->editor(), QStringLiteral("neu"));
  DialogDriver driver;
  QString shown;
  driver.then("QFileDialog", TypeFileName(path));
  driver.then("QMessageBox", [&shown](QDialog* d) {
    // The rendered text is what matters: text() would return the tag even if the label had
    // swallowed it as markup.
    shown = Shown(d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    Click(static_cast<QMessageBox*>(d)->button(QMessageBox::Yes));
  });
  Part<QAction>(*form_, "saveAsAction")->trigger();
  QVERIFY2(driver.finished(), qPrintable(driver.log()));
  // Read as rich text, the name would lose "<font size=1 color=#efefef>" and the comparison would
  // fail. The blank proves that the question goes on after the whole name.
  QVERIFY2(shown.startsWith(name + QLatin1Char(' ')), qPrintable(shown));
  QCOMPARE(ReadBytes(path), QByteArray("neu"));
}

void DocumentsTest::unicodeFileNames() {
  // Names outside any 8-bit code page open and save under their own name.
  const QString name = QStringLiteral("Wörter – 日本語 \U0001F600.txt");
  const QString path = dir_.filePath(name);
  WriteBytes(path, "eins\r\n");
  DialogDriver driver;
  // One driver serves both commands: its first step is used up by the time the second is queued.
  driver.then("QFileDialog", TypeFileName(path));
  Part<QAction>(*form_, "openAction")->trigger();
  QVERIFY(driver.finished());
  QCOMPARE(Q(form_->editor()->wholeText()), QStringLiteral("eins\r\n"));
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), name);
  // A new name, so saving raises no overwrite question.
  const QString copy = dir_.filePath(QStringLiteral("Kopie ∑ %1").arg(name));
  driver.then("QFileDialog", TypeFileName(copy));
  Part<QAction>(*form_, "saveAsAction")->trigger();
  QVERIFY(driver.finished());
  QCOMPARE(ReadBytes(copy), QByteArray("eins\r\n"));
}

void DocumentsTest::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");  // "@" stands for the folder; %XX for a byte
  QTest::addColumn<QString>("opened");         // the text shown, or "" for nothing
  QTest::newRow("no argument") << QStringList() << "";
  QTest::newRow("one file") << QStringList{"@/a.txt"} << "alpha\r\n";
  // Only a single argument is opened; with two, neither is.
  QTest::newRow("two files") << QStringList{"@/a.txt", "@/b.txt"} << "";
  QTest::newRow("quoted path with a blank") << QStringList{"@/mit Blank.txt"} << "blank\r\n";
  // A blank that separates arguments makes two of them, which is the case of two files again.
  QTest::newRow("the same path unquoted") << QStringList{"@/mit", "Blank.txt"} << "";
  QTest::newRow("a folder") << QStringList{"@"} << "";
  QTest::newRow("missing file") << QStringList{"@/none.txt"} << "";
  // The pattern is taken as a literal name, and no file is called that.
  QTest::newRow("no wildcards") << QStringList{"@/a.tx?"} << "";
  QTest::newRow("link to a file") << QStringList{"@/link"} << "alpha\r\n";
  QTest::newRow("link to a folder") << QStringList{"@/folderlink"} << "";
  QTest::newRow("name that is not UTF-8") << QStringList{"@/%FF.txt"} << "latin\r\n";
}

void DocumentsTest::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, opened);
  WriteBytes(dir_.filePath(QStringLiteral("mit Blank.txt")), "blank\r\n");
  // As main() reads argv: the names' own bytes.
  QByteArrayList argv{"kelvaro"};
  // Gives each argument as bytes: "@/%FF.txt" becomes the folder's path followed by "/", the
  // single byte 0xFF and ".txt".
  for (const QString& a : arguments)
    argv << QByteArray::fromPercentEncoding(a.startsWith(u'@') ? folder_ + a.mid(1).toLatin1() : a.toLatin1());
  // The pointers lead into the arrays in argv, so they are collected once that list is complete,
  // and it must outlive the window's construction.
  std::vector<char*> pointers;
  for (QByteArray& a : argv) pointers.push_back(a.data());

  // makeForm() is not used here, because the check that nothing is opened yet has to fall between
  // building the window and showing it.
  form_ = std::make_unique<MainWindow>(ProgramArguments(int(pointers.size()), pointers.data()));
  // Served only once the window is up.
  QVERIFY(form_->editor()->isEmpty());
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // Where nothing is to be opened no event would tell that the argument was served, so the event
  // loop simply gets a little time.
  QTest::qWait(20);
  QCOMPARE(Q(form_->editor()->wholeText()), opened);
  QCOMPARE(NamesAFile(*form_), !opened.isEmpty());
  QVERIFY(!form_->isModified());
  QCOMPARE(form_->editor()->isVisible(), !opened.isEmpty());
  // An argument that cannot be opened is passed over without an error box.
  QVERIFY(!QApplication::activeModalWidget());
}

void DocumentsTest::drops_data() {
  QTest::addColumn<QStringList>("files");  // "@" stands for the folder
  QTest::addColumn<QString>("opened");     // the text shown after the drop
  QTest::addColumn<QString>("panel");
  QTest::addColumn<Qt::DropActions>("offered");  // by the source; the file is only read, never moved
  const QString kept = QStringLiteral("alpha\r\n");
  const QString a = QStringLiteral("a.txt");
  const Qt::DropActions copy = Qt::CopyAction;
  // clang-format off
  QTest::newRow("one file") << QStringList{"@/b.txt"} << "beta\r\n" << "b.txt" << copy;
  QTest::newRow("two files") << QStringList{"@/a.txt", "@/b.txt"} << kept << a << copy;
  QTest::newRow("a folder") << QStringList{"@"} << kept << a << copy;
  QTest::newRow("missing file") << QStringList{"@/none.txt"} << kept << a << copy;
  // The panel shows the name that was dropped, not that of the link's target.
  QTest::newRow("link to a file") << QStringList{"@/link"} << "alpha\r\n" << "link" << copy;
  QTest::newRow("a web address") << QStringList{"http://example.org/b.txt"} << kept << a << copy;
  QTest::newRow("a file on another host") << QStringList{"file://elsewhere@/b.txt"} << kept << a << copy;
  // The byte 0xFF appears in the panel as the lone surrogate U+DCFF, that is 0xDC00 + 0xFF.
  QTest::newRow("name that is not UTF-8")
      << QStringList{"file://@/%FF.txt"} << "latin\r\n" << QStringLiteral("\xDCFF.txt") << copy;
  QTest::newRow("name that looks like markup") << QStringList{"@/<b>fett.txt"} << "fett\r\n"
                                               << "<b>fett.txt" << copy;
  // DropUrls() holds Shift when a move is offered, which proposes one. The answer must still be a
  // copy, since a source may delete its file after a move.
  QTest::newRow("a file offered for moving") << QStringList{"@/b.txt"} << "beta\r\n" << "b.txt"
                                             << (Qt::MoveAction | Qt::CopyAction);
  // clang-format on
}

void DocumentsTest::drops() {
  QFETCH(QStringList, files);
  QFETCH(QString, opened);
  QFETCH(QString, panel);
  QFETCH(Qt::DropActions, offered);
  QList<QUrl> urls;
  for (QString f : files) {
    f.replace(u'@', dir_.path());
    // Strings with "://" are taken as complete addresses; the rest are plain paths, in which
    // characters like "<" need encoding.
    urls << (f.contains(QLatin1String("://")) ? QUrl(f) : QUrl::fromLocalFile(f));
  }
  WriteBytes(dir_.filePath(QStringLiteral("<b>fett.txt")), "fett\r\n");
  // Starting from a.txt makes a refused drop visible: its text and its name must still be there.
  reach(QStringLiteral("loaded"));
  // Rows that open nothing expect the copy answer as well: the editor accepts both events and then
  // leaves its text alone.
  QCOMPARE(DropUrls(form_->editor(), urls, offered), Qt::CopyAction);
  QVERIFY(!QApplication::activeModalWidget());
  QCOMPARE(Q(form_->editor()->wholeText()), opened);
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), panel);
  // text() returns the tag in "<b>fett.txt" either way; only the rendered form shows whether the
  // label took it for markup.
  QCOMPARE(Shown(Part<QLabel>(*form_, "fileNamePanel")), panel);
  QVERIFY(!form_->isModified());
}

void DocumentsTest::dragOfTextStillEdits() {
  reach(QStringLiteral("loaded"));
  QMimeData mime;
  mime.setText(QStringLiteral("neu\n"));
  // So close to the corner the drop lands before the first character, which puts "neu" in front of
  // "alpha".
  const QPoint at(2, 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(form_->editor()->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(form_->editor()->viewport(), &drop);
  // The LF that was dropped comes back as CR LF, as every line end of the whole text does.
  QCOMPARE(Q(form_->editor()->wholeText()), QStringLiteral("neu\r\nalpha\r\n"));
  QVERIFY(form_->isModified());
}

void DocumentsTest::utf16BigEndianRoundTrip() {
  // Open big-endian UTF-16, sort, save: little-endian with its mark.
  const QString be = dir_.filePath(QStringLiteral("be.txt"));
  // The size is given because the zero bytes would end a C string: 2 for the mark and 7 characters
  // of 2 bytes make 16. The last "a" stands in a literal of its own, or it would be read as
  // another hex digit of the escape before it.
  WriteBytes(be, QByteArray("\xFE\xFF\x00z\x00\r\x00\n\x00\xE4\x00\r\x00\n\x00"
                            "a",
                            16));
  form_->openDocument(be);
  QVERIFY(form_->editorFile().isUnicodeFile());
  QCOMPARE(Q(form_->editor()->wholeText()), QStringLiteral("z\r\nä\r\na"));
  QVERIFY(Part<QAction>(*form_, "sortAscendingAction")->isEnabled());
  Part<QAction>(*form_, "sortAscendingAction")->trigger();
  QVERIFY(form_->isModified());
  const QString out = dir_.filePath(QStringLiteral("le.txt"));
  DialogDriver driver;
  driver.then("QFileDialog", TypeFileName(out));
  Part<QAction>(*form_, "saveAsAction")->trigger();
  QVERIFY(driver.finished());
  // Three lines of one letter with CR LF are 9 characters, 18 bytes, and the mark makes 20. The
  // loaded text had no break after its last line; sorting has added one.
  QCOMPARE(ReadBytes(out), QByteArray("\xFF\xFE"
                                      "a\x00\r\x00\n\x00\xE4\x00\r\x00\n\x00z\x00\r\x00\n\x00",
                                      20));
  QVERIFY(!form_->isModified());
}

void DocumentsTest::formatSurvivesNew() {
  // After a UTF-16 file and New, a typed list is saved as UTF-16; after a
  // load that fails, the format is still the last read file's.
  const QString u = dir_.filePath(QStringLiteral("u.txt"));
  WriteBytes(u, QByteArray("\xFF\xFEu\x00", 4));
  form_->openDocument(u);
  Part<QAction>(*form_, "newAction")->trigger();
  // The failed load comes after New on purpose: neither of them may reset the format.
  QVERIFY_THROWS_EXCEPTION(kelvaro::FileError, form_->openDocument(dir_.filePath(QStringLiteral("none"))));
  QTest::keyClicks(form_->editor(), QStringLiteral("n"));
  const QString out = dir_.filePath(QStringLiteral("n.txt"));
  DialogDriver driver;
  driver.then("QFileDialog", TypeFileName(out));
  Part<QAction>(*form_, "saveAsAction")->trigger();
  // Two bytes of mark and two for the letter; an 8-bit format would have written the letter as one
  // byte.
  QCOMPARE(ReadBytes(out), QByteArray("\xFF\xFEn\x00", 4));
}

void DocumentsTest::legacyListTakesTheLocalesCharsetForATypedCharacter() {
  // Under de_DE.UTF-8 an old windows-1252 list reads as text and is written
  // back as it was; a typed character that windows-1252 lacks makes it
  // UTF-8, which New and later saves keep.
  const QString old = dir_.filePath(QStringLiteral("old.txt"));
  WriteBytes(old, QByteArray("M\xFCller\r\n"));
  form_->openDocument(old);
  QCOMPARE(Q(form_->editor()->wholeText()), QStringLiteral("M\u00FCller\r\n"));
  QCOMPARE(form_->editorFile().format().codePage, std::string("windows-1252"));
  // Each call has its own driver, which is gone when the call returns.
  const auto saveAs = [&](const QString& name) {
    DialogDriver driver;
    driver.then("QFileDialog", TypeFileName(dir_.filePath(name)));
    Part<QAction>(*form_, "saveAsAction")->trigger();
    QVERIFY(driver.finished());
  };
  saveAs(QStringLiteral("same.txt"));
  QCOMPARE(ReadBytes(dir_.filePath(QStringLiteral("same.txt"))), QByteArray("M\xFCller\r\n"));
  // Typed as a keyboard layout with the letter sends it: a key event with its text.
  const auto typeLetter = [&](const QString& letter) {
    // The editor takes the letter from the event's text, so the key code may stay unknown.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
    QApplication::sendEvent(form_->editor(), &press);
  };
  typeLetter(QStringLiteral("\u0142"));
  QVERIFY(form_->isModified());
  saveAs(QStringLiteral("typed.txt"));
  // The caret was still at the start, so the new letter leads: U+0142 becomes C5 82, and the old
  // single byte FC is now written as C3 BC.
  QCOMPARE(ReadBytes(dir_.filePath(QStringLiteral("typed.txt"))), QByteArray("\xC5\x82M\xC3\xBCller\r\n"));
  QCOMPARE(form_->editorFile().format().codePage, std::string("UTF-8"));
  Part<QAction>(*form_, "newAction")->trigger();
  typeLetter(QStringLiteral("\u00E4"));
  saveAs(QStringLiteral("new.txt"));
  // In windows-1252 this letter would be the one byte E4; the two bytes show that UTF-8 outlived
  // New.
  QCOMPARE(ReadBytes(dir_.filePath(QStringLiteral("new.txt"))), QByteArray("\xC3\xA4"));
}

void DocumentsTest::bigListSavesWhatTheWholeTextGives_data() {
  QTest::addColumn<bool>("unicode");
  QTest::addColumn<bool>("keptByte");  // a line with an undecodable byte merged in after the load
  QTest::newRow("UTF-8") << false << false;
  QTest::newRow("UTF-16") << true << false;
  QTest::newRow("UTF-8 that a kept byte turns into UTF-16") << false << true;
}

void DocumentsTest::bigListSavesWhatTheWholeTextGives() {
  // Several MB, so that the save makes its bytes piece by piece: non-BMP
  // characters, separators that stay, and in UTF-16 lone surrogates, which
  // the editor holds in its own wide form.
  QFETCH(bool, unicode);
  QFETCH(bool, keptByte);
  std::u16string text;
  // The first four lines are well-formed; the last three hold lone surrogates, which UTF-8 has no
  // form for.
  const std::u16string lines[] = {u"Stra\u00DFe", u"\U0001F600 Gesicht", u"a\u2029b\vc", u"\u20AC", u"x\xD800y",
                                  u"\xDC80",      u"\xDFFFz\xD83D"};
  // Runs until the text has 3 * 2^20 = 3,145,728 units. In the UTF-8 rows i still counts through
  // the last three lines but adds nothing for them.
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i)
    if (unicode || i % 7 < 4) text += lines[i % 7] + u"\r\n";
  const QString in = dir_.filePath(QStringLiteral("big.txt"));
  const kelvaro::EncodedText file = kelvaro::EncodeFileBytes(text, kelvaro::FileFormat(unicode));
  WriteBytes(in, QByteArray::fromStdString(file.mark + file.body));
  form_->openDocument(in);
  QCOMPARE(form_->editorFile().isUnicodeFile(), unicode);
  if (keptByte) {
    // Two kept bytes, FC and DF, as U+DCFC and U+DCDF. The literal is split because the "e" would
    // otherwise count as a further hex digit.
    text +=
        u"Gr\xDCFC\xDCDF"
        u"e\r\n";
    form_->editor()->setWholeText(text);
  }
  const std::u16string shown = form_->editor()->wholeText();
  // A failed QVERIFY prints the expression only and not megabytes of text.
  QVERIFY(shown == text);
  // The expected bytes come from encoding the whole text at once. This is done before the save,
  // which may change the file's format, as the comparison below checks.
  const kelvaro::EncodedText whole = kelvaro::EncodeFileBytes(shown, form_->editorFile().format());
  const QString out = dir_.filePath(QStringLiteral("big-out.txt"));
  form_->editorFile().save(out.toStdU16String());
  QVERIFY(ReadBytes(out) == QByteArray::fromStdString(whole.mark + whole.body));
  QVERIFY(form_->editorFile().format() == whole.format);
  // The kept bytes cannot be written as UTF-8, so that row ends in UTF-16 although it began
  // without it.
  QCOMPARE(whole.format.unicodeFile, unicode || keptByte);
}

void DocumentsTest::sessionEnd_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<bool>("mayAsk");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<bool>("ends");
  QTest::newRow("unchanged, no question") << "loaded" << true << "" << true;
  QTest::newRow("unchanged, may not ask") << "loaded" << false << "" << true;
  QTest::newRow("changed, Nein") << "changed" << true << "Nein" << true;
  QTest::newRow("changed, Abbrechen") << "changed" << true << "Abbrechen" << false;
  // With changes and no permission to ask, the answer has to be no, or the session would end and
  // take the text with it.
  QTest::newRow("changed, may not ask") << "changed" << false << "" << false;
}

void DocumentsTest::sessionEnd() {
  QFETCH(QString, state);
  QFETCH(bool, mayAsk);
  QFETCH(QString, answer);
  QFETCH(bool, ends);
  reach(state);
  DialogDriver driver;
  if (!answer.isEmpty()) Answer(driver, answer);
  QCOMPARE(form_->sessionEnding(mayAsk), ends);
  QVERIFY2(driver.finished(), qPrintable(driver.seen.join(u',')));
  // Counts every dialog that came up, so a question in a row that expects none fails here.
  QVERIFY(driver.seen.size() == (answer.isEmpty() ? 0 : 1));
  // The call only gives an answer; it does not close the window, even when the session may end.
  QVERIFY(form_->isVisible());
}

void DocumentsTest::interruptedSaveIsOffered_data() {
  QTest::addColumn<QString>("answer");  // Ja, Nein, Esc
  QTest::addColumn<bool>("restored");
  QTest::newRow("Ja puts the old list back") << "Ja" << true;
  QTest::newRow("Nein opens the file as it is") << "Nein" << false;
  QTest::newRow("Esc opens the file as it is") << "Esc" << false;
}

void DocumentsTest::interruptedSaveIsOffered() {
  // A save of a hard-linked list was killed half way: the file holds part of
  // the new list, a copy of the old one lies beside it.
  QFETCH(QString, answer);
  QFETCH(bool, restored);
  const QString list = dir_.filePath(QStringLiteral("list.txt"));
  WriteBytes(list, "neu\r\nha");
  const QString second = dir_.filePath(QStringLiteral("second.txt"));
  // The second name shares the file's inode, so whatever is written into one shows up in the
  // other.
  QCOMPARE(::link(QFile::encodeName(list).constData(), QFile::encodeName(second).constData()), 0);
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(list).constData(), &st), 0);
  // The backup's name carries the device and inode numbers of the list in hex, so that device 2049
  // reads 801. They have to come from the real file, hence the stat() above.
  const QString backup = dir_.filePath(QStringLiteral("list.txt.kelvaro-backup-%1-%2-0123456789abcdef")
                                           .arg(qulonglong(st.st_dev), 0, 16)
                                           .arg(qulonglong(st.st_ino), 0, 16));
  WriteBytes(backup, "alt\r\n");

  DialogDriver driver;
  driver.then("QMessageBox", [&](QDialog* d) {
    QCOMPARE(d->objectName(), QStringLiteral("restoreQuestion"));
    QVERIFY2(static_cast<QMessageBox*>(d)->text().contains(backup), qPrintable(static_cast<QMessageBox*>(d)->text()));
    if (answer == QLatin1String("Esc"))
      QTest::keyClick(d, Qt::Key_Escape);
    else
      Click(Part<QPushButton>(*d, answer == QLatin1String("Ja") ? "yesButton" : "noButton"));
  });
  // The question is modal, so this returns only once it has been answered.
  form_->openDocument(list);
  QVERIFY2(driver.finished(), qPrintable(driver.log()));
  QCOMPARE(Q(form_->editor()->wholeText()), restored ? QStringLiteral("alt\r\n") : QStringLiteral("neu\r\nha"));
  QCOMPARE(ReadBytes(list), restored ? QByteArray("alt\r\n") : QByteArray("neu\r\nha"));
  // Putting the old list back uses up the backup; any other answer leaves it on the disk.
  QCOMPARE(QFile::exists(backup), !restored);
  QVERIFY(!form_->isModified());
  // Holds after "Ja" only if the old text was written into the existing file. A new file under the
  // same name would have cut the tie to the second one.
  QCOMPARE(ReadBytes(second), ReadBytes(list));
  // cleanup() does not know these names, and the next row's link() would fail if second.txt were
  // still there. After "Ja" the backup is already gone and this does nothing.
  QFile::remove(backup);
  QFile::remove(list);
  QFile::remove(second);
}

int main(int argc, char** argv) {
  // Takes the locale from the environment; the charset the tests expect and the sort order depend
  // on it.
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  // Covers every test in the run. The one that makes its own settings object gets these back when
  // that object ends.
  const apptest::PrivateSettings settings;
  // The Exit and Close box rows close the only window, which would otherwise ask the application
  // to quit in the middle of the run.
  app.setQuitOnLastWindowClosed(false);
  DocumentsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Documents_test.moc"
