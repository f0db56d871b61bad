// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile files, hostile orders and failing disks through the main window:
// a correct result or a clear error, never a hang, never a lost text.
// Dialogs are driven for real as they come up.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/Editor.h"
#include "app/EditorFile.h"
#include "app/MainWindow.h"
#include "app/SaveQuestion.h"
#include "base/SystemError.h"
#include "lines/LineOrder.h"
#include "tests/app/DialogDriver.h"
#include "tests/app/WindowParts.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace {

using apptest::DialogDriver;
using apptest::DropUrls;
using apptest::Q;
using apptest::ReadBytes;
using apptest::WriteBytes;

// Sizes shrink under the sanitizers, which are ten times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kScale = 4;
#else
constexpr std::size_t kScale = 1;
#endif
#else
constexpr std::size_t kScale = 1;
#endif

std::u16string U16(const QString& s) { return s.toStdU16String(); }

QByteArray RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  QByteArray b(qsizetype(n), '\0');
  for (char& c : b) c = static_cast<char>(random() & 0xFF);
  return b;
}

// Chooses a full path in a file dialog and confirms it. The dialog reads
// its folder first, as it has when a user gets to act; until then it may
// put its own proposal back.
DialogDriver::Act ChooseFileName(const QString& name) {
  return [name](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const auto* model = d->findChild<QFileSystemModel*>();
    if (!dialog || !edit || !model) return d->reject();
    (void)QTest::qWaitFor([&] { return model->rowCount(model->index(dialog->directory().absolutePath())) > 0; }, 2000);
    edit->clearFocus();  // a focused name field ignores selectFile()
    dialog->selectFile(name);
    d->accept();
  };
}

DialogDriver::Act Accept() {
  return [](QDialog* d) { d->accept(); };
}

// The lines of a text as the sort takes it apart: CR LF, a lone CR or LF,
// VT, FF, U+2028 and U+2029 each end a line.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!(c >= u'\n' && c <= u'\r') && c != u'\u2028' && c != u'\u2029') continue;
    lines.push_back(text.substr(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// sorted is input sorted in the line order (descending: reversed): every
// line ends with CR LF, neighbours are in order and never identical, and
// exactly the distinct lines of input are there. Empty when it is so.
QString SortFault(const std::u16string& sorted, const std::u16string& input, bool descending) {
  if (!sorted.empty() && !sorted.ends_with(u"\r\n")) return QStringLiteral("no CR LF at the end");
  const kelvaro::LineLocale locale("de_DE.UTF-8");
  const std::vector<std::u16string> lines = SplitLines(sorted);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int order = kelvaro::CompareLines(lines[i - 1], lines[i], locale);
    if (descending ? order < 0 : order > 0) return QStringLiteral("lines %1 and %2 out of order").arg(i).arg(i + 1);
    if (lines[i - 1] == lines[i]) return QStringLiteral("lines %1 and %2 identical").arg(i).arg(i + 1);
  }
  const std::vector<std::u16string> in = SplitLines(input);
  if (std::set(lines.begin(), lines.end()) != std::set(in.begin(), in.end()))
    return QStringLiteral("not the lines of the input");
  return {};
}

// A file-size limit for this process while it lives; a write past it fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

// Root passes every permission check, so a root run acts as nobody while
// the save runs.
class ActAsNobody {
 public:
  ActAsNobody() : active_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
  ~ActAsNobody() {
    if (active_ && ::seteuid(0) != 0) qFatal("cannot become root again");
  }
  ActAsNobody(const ActAsNobody&) = delete;
  ActAsNobody& operator=(const ActAsNobody&) = delete;

 private:
  bool active_;
};

}  // namespace

class RobustTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    a_ = dir_->filePath(QStringLiteral("a.txt"));
    b_ = dir_->filePath(QStringLiteral("b.txt"));
    WriteBytes(a_, "alpha\r\n");
    WriteBytes(b_, "beta\r\n");
    makeForm({});
  }
  void cleanup() {
    form_.reset();
    // Folders a test made unwritable must still go.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir_.reset();
  }

  void hostileFiles_data();
  void hostileFiles();
  void notRegularFiles_data();
  void notRegularFiles();
  void hostileOrders_data();
  void hostileOrders();
  void failingSave_data();
  void failingSave();

 private:
  void makeForm(const QStringList& arguments) {
    form_.reset();
    form_ = std::make_unique<MainWindow>(arguments);
    form_->setSaveQuestion(new SaveQuestion(form_.get()));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // Save As through the dialog, answering the overwrite question.
  void saveAs(const QString& path) {
    DialogDriver driver;
    driver.then("QFileDialog", ChooseFileName(path));
    if (QFile::exists(path))
      driver.then("QMessageBox", [](QDialog* d) { static_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click(); });
    Part<QAction>(*form_, "saveAsAction")->trigger();
    QVERIFY2(driver.finished(), qPrintable(driver.log()));
    QVERIFY2(!driver.log().contains(QLatin1String("unexpected")),
             qPrintable(driver.log() + u' ' + driver.messages.join(u',')));
  }
  QStringList tempFiles() const {
    return QDir(dir_->path()).entryList({QStringLiteral(".kelvaro-*")}, QDir::Hidden | QDir::Files);
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QString a_, b_;
  std::unique_ptr<MainWindow> form_;
};

void RobustTest::hostileFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("unchanged");  // an unedited save gives the same bytes
  const std::size_t n = (1u << 20) / kScale;

  // No NUL, every break a CR LF pair: the editor holds exactly the file.
  QByteArray clean = "x";
  for (char c : RandomBytes(n, 1)) {
    if (c == '\0') continue;
    clean += (c == '\r' || c == '\n') ? QByteArray("\r\n") : QByteArray(1, c);
  }
  QTest::newRow("random bytes, CR LF breaks") << clean << true;
  QByteArray raw = "x" + RandomBytes(n, 2);
  raw.replace('\0', 'y');
  QTest::newRow("random bytes, lone CR and LF") << raw << false;
  QTest::newRow("only CR") << QByteArray(qsizetype(n), '\r') << false;

  // UTF-16 of lone surrogates of both halves; never a high half before a low one.
  std::mt19937 random(3);
  QByteArray surrogates("\xFF\xFE", 2);
  char16_t last = 0;
  for (std::size_t i = 0; i < n / 2; ++i) {
    char16_t c = static_cast<char16_t>(random() % 2 ? 0xD800 + random() % 0x400 : 0xDC00 + random() % 0x400);
    if (last >= 0xD800 && last < 0xDC00 && c >= 0xDC00) c = 0xD800;
    surrogates += char(c & 0xFF);
    surrogates += char(c >> 8);
    last = c;
    if (random() % 16 == 0) {
      surrogates += QByteArray("\r\0\n\0", 4);
      last = 0;
    }
  }
  QTest::newRow("UTF-16, lone surrogates") << surrogates << true;
}

void RobustTest::hostileFiles() {
  // Opens, holds what the file decodes to, saves back unedited, sorts
  // correctly and saves the sorted text so that it reads back the same.
  QFETCH(QByteArray, bytes);
  QFETCH(bool, unchanged);
  const QString in = dir_->filePath(QStringLiteral("in.txt"));
  WriteBytes(in, bytes);
  const kelvaro::LoadedText loaded = kelvaro::LoadTextFile(U16(in));

  form_->openDocument(in);
  const std::u16string text = form_->editor()->wholeText();
  QVERIFY(text == loaded.text);
  QVERIFY(!form_->isModified());

  const QString same = dir_->filePath(QStringLiteral("same.txt"));
  saveAs(same);
  const QByteArray written = ReadBytes(same);
  if (unchanged) {
    QVERIFY(written == bytes);
  } else {
    const kelvaro::EncodedText encoded = kelvaro::EncodeFileBytes(loaded.text, loaded.format);
    QVERIFY(written.toStdString() == encoded.mark + encoded.body);
  }

  QVERIFY(Part<QAction>(*form_, "sortAscendingAction")->isEnabled());
  Part<QAction>(*form_, "sortAscendingAction")->trigger();
  const std::u16string sorted = form_->editor()->wholeText();
  const QString fault = SortFault(sorted, text, false);
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
  QCOMPARE(form_->isModified(), sorted != text);

  const QString out = dir_->filePath(QStringLiteral("sorted.txt"));
  saveAs(out);
  QVERIFY(kelvaro::LoadTextFile(U16(out)).text == sorted);
  QVERIFY(!form_->isModified());
}

void RobustTest::notRegularFiles_data() {
  QTest::addColumn<QString>("name");  // "fifo" for a FIFO in the folder
  QTest::addColumn<QString>("road");  // command line, drop, open
  for (const char* name : {"fifo", "/dev/zero"})
    for (const char* road : {"command line", "drop", "open"})
      QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, road))) << name << road;
}

void RobustTest::notRegularFiles() {
  // Nothing waits for a writer or reads forever: no file opens, and only
  // the open dialog, where the user asked for this very file, says why.
  QFETCH(QString, name);
  QFETCH(QString, road);
  QString path = name;
  if (name == QLatin1String("fifo")) {
    path = dir_->filePath(name);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  }
  DialogDriver driver;
  if (road == QLatin1String("command line")) {
    makeForm({path});
    QTest::qWait(50);
    QVERIFY(form_->editor()->isEmpty());
    QVERIFY(!NamesAFile(*form_));
    QVERIFY(Part<QLabel>(*form_, "splash")->isVisible());
  } else {
    form_->openDocument(a_);
    if (road == QLatin1String("drop")) {
      DropUrls(form_->editor(), {QUrl::fromLocalFile(path)});
    } else {
      driver.then("QFileDialog", ChooseFileName(path));
      driver.then("QMessageBox", Accept());
      Part<QAction>(*form_, "openAction")->trigger();
    }
    QCOMPARE(Q(form_->editor()->wholeText()), QStringLiteral("alpha\r\n"));
    QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QStringLiteral("a.txt"));
    QVERIFY(NamesAFile(*form_));
  }
  QVERIFY(!form_->isModified());
  QVERIFY2(driver.finished(), qPrintable(driver.log()));
  QVERIFY2(!driver.log().contains(QLatin1String("unexpected")), qPrintable(driver.log()));
  if (road == QLatin1String("open")) {
    const QString reason = QString::fromStdString(kelvaro::SystemErrorText(EOPNOTSUPP));
    QCOMPARE(driver.messages, QStringList(QStringLiteral("Win32 Error.  Code: %1.\n%2.").arg(EOPNOTSUPP).arg(reason)));
  } else {
    QVERIFY(driver.messages.isEmpty());
  }
}

void RobustTest::hostileOrders_data() {
  QTest::addColumn<QStringList>("lines");
  const std::size_t n = 20000 / kScale;
  std::mt19937 random(7);
  const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzäöüß-'");
  std::vector<std::u16string> words;
  for (std::size_t i = 0; i < n; ++i) {
    QString w;
    for (std::size_t k = 3 + random() % 8; k > 0; --k) w += letters[qsizetype(random() % letters.size())];
    if (random() % 4 == 0) w[0] = w[0].toUpper();
    words.push_back(U16(w));
  }
  const kelvaro::LineLocale locale("de_DE.UTF-8");
  std::sort(words.begin(), words.end(), [&locale](const std::u16string& x, const std::u16string& y) {
    return kelvaro::CompareLines(x, y, locale) < 0;
  });
  QStringList ascending;
  for (const std::u16string& w : words) ascending << Q(w);
  QStringList descending(ascending.rbegin(), ascending.rend());

  QTest::newRow("sorted") << ascending;
  QTest::newRow("reversed") << descending;
  QTest::newRow("sorted twice over") << ascending + ascending;
  QTest::newRow("organ pipe") << ascending + descending;
  QTest::newRow("all equal") << QStringList(qsizetype(n), QStringLiteral("gleich"));
  QStringList cases;
  for (std::size_t i = 0; i < n; ++i) {
    QString w = QStringLiteral("straße");
    for (QChar& c : w)
      if (random() % 2) c = c.toUpper();
    cases << w;
  }
  QTest::newRow("many case variants") << cases;
}

void RobustTest::hostileOrders() {
  QFETCH(QStringList, lines);
  const std::u16string input = U16(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  form_->showEditor();
  for (const bool descending : {false, true}) {
    form_->editor()->setWholeText(input);
    QAction* command =
        descending ? Part<QAction>(*form_, "sortDescendingAction") : Part<QAction>(*form_, "sortAscendingAction");
    QVERIFY(command->isEnabled());
    command->trigger();
    const QString fault = SortFault(form_->editor()->wholeText(), input, descending);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(descending ? "F6" : "F5", fault)));
  }
}

void RobustTest::failingSave_data() {
  QTest::addColumn<QString>("target");   // what goes wrong under the name chosen
  QTest::addColumn<QString>("command");  // the command whose question is answered "Ja"
  for (const char* target : {"full disk", "folder in its place", "read-only file", "unwritable folder"})
    for (const char* command : {"New", "Open", "Drop", "Close"})
      QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(target, command))) << target << command;
}

void RobustTest::failingSave() {
  // "Ja", the save fails: the error box, and the command stops. The editor
  // keeps its text and its changes, the old file its bytes, and no
  // temporary file is left.
  QFETCH(QString, target);
  QFETCH(QString, command);
  const QString big = dir_->filePath(QStringLiteral("big.txt"));
  QByteArray list;
  for (int i = 0; i < 4000; ++i) list += "wort" + QByteArray::number(i) + "\r\n";
  WriteBytes(big, list);
  const QString t = dir_->filePath(QStringLiteral("t.txt"));
  const QByteArray old = "old\r\n";
  if (target != QLatin1String("folder in its place")) WriteBytes(t, old);
  if (target == QLatin1String("read-only file")) {
    QFile::setPermissions(t, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The folder itself lets anyone write.
    QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0777), 0);
  }
  if (target == QLatin1String("unwritable folder")) {
    // The file itself lets anyone write.
    QFile::setPermissions(t, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                 QFile::ReadOther | QFile::WriteOther);
    QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
  }

  form_->openDocument(big);
  QTest::keyClicks(form_->editor(), QStringLiteral("neu"));
  QVERIFY(form_->isModified());
  const std::u16string before = form_->editor()->wholeText();

  // The trouble starts once the name is chosen and ends with the error box.
  std::unique_ptr<FileSizeLimit> limit;
  std::unique_ptr<ActAsNobody> nobody;
  auto sabotage = [&] {
    if (target == QLatin1String("full disk")) limit = std::make_unique<FileSizeLimit>(4096);
    if (target == QLatin1String("folder in its place")) QVERIFY(QDir().mkdir(t));
    if (target == QLatin1String("unwritable folder")) {
      if (::geteuid() != 0) {
        // As root the save runs as nobody, who has no folder for a backup;
        // a normal user's own cache folder is taken away the same way.
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("cache"))));
        qputenv("HOME", QFile::encodeName(dir_->filePath(QStringLiteral("home"))));
      }
      nobody = std::make_unique<ActAsNobody>();
    }
    if (target == QLatin1String("read-only file")) nobody = std::make_unique<ActAsNobody>();
  };
  const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
  const QByteArray cache = qgetenv("XDG_CACHE_HOME"), home = qgetenv("HOME");
  DialogDriver driver;
  driver.then("SaveQuestion", [](QDialog* d) { Part<QPushButton>(*d, "yesButton")->click(); });
  driver.then("QFileDialog", [&](QDialog* d) {
    connect(d, &QDialog::accepted, d, sabotage, Qt::SingleShotConnection);
    ChooseFileName(t)(d);
  });
  if (QFile::exists(t))
    driver.then("QMessageBox", [](QDialog* d) { static_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click(); });
  driver.then("QMessageBox", [&](QDialog* d) {
    nobody.reset();
    limit.reset();
    d->accept();
  });

  if (command == QLatin1String("New")) Part<QAction>(*form_, "newAction")->trigger();
  if (command == QLatin1String("Open")) Part<QAction>(*form_, "openAction")->trigger();
  if (command == QLatin1String("Drop")) DropUrls(form_->editor(), {QUrl::fromLocalFile(b_)});
  if (command == QLatin1String("Close")) Part<QAction>(*form_, "exitAction")->trigger();
  nobody.reset();
  limit.reset();
  if (hadCache)
    qputenv("XDG_CACHE_HOME", cache);
  else
    qunsetenv("XDG_CACHE_HOME");
  qputenv("HOME", home);

  QVERIFY2(driver.finished(), qPrintable(driver.log()));
  QVERIFY2(!driver.log().contains(QLatin1String("unexpected")), qPrintable(driver.log()));
  const QString error = target == QLatin1String("full disk") ? QStringLiteral("Stream write error.")
                                                             : QStringLiteral("Cannot create file %1.").arg(t);
  if (target == QLatin1String("unwritable folder")) {
    // Says why, whichever home the user has.
    const QString why = QStringLiteral("Cannot create file %1\nNo place for a backup copy: ").arg(t);
    QVERIFY2(driver.messages.last().startsWith(why), qPrintable(driver.messages.last()));
  } else {
    QCOMPARE(driver.messages.last(), error);
  }
  QVERIFY(form_->isVisible());
  QVERIFY(form_->editor()->wholeText() == before);
  QVERIFY(form_->isModified());
  QVERIFY(NamesAFile(*form_));
  QCOMPARE(Part<QLabel>(*form_, "fileNamePanel")->text(), QStringLiteral("big.txt"));
  if (target == QLatin1String("folder in its place")) {
    QVERIFY(QFileInfo(t).isDir());
    QVERIFY(QDir(t).isEmpty());
  } else {
    QCOMPARE(ReadBytes(t), old);
  }
  QCOMPARE(tempFiles(), QStringList());
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  const apptest::PrivateSettings settings;
  app.setQuitOnLastWindowClosed(false);
  RobustTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Robust_test.moc"
