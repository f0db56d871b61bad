// SPDX-License-Identifier: GPL-3.0-or-later
// The file's encoding in the main window: a file with a NUL is refused, and
// "Datei > Kodierung" reads the loaded file again in a named encoding. Runs
// under pl_PL.UTF-8, where an old list that is not UTF-8 reads as
// windows-1250.

#include <locale.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <clocale>
#include <memory>
#include <string>

#include "app/Editor.h"
#include "app/EditorFile.h"
#include "app/MainWindow.h"
#include "app/SaveQuestion.h"
#include "tests/app/DialogDriver.h"
#include "tests/app/WindowParts.h"
#include "textfile/CodePage.h"
#include "textfile/FileFormat.h"

namespace {

using apptest::DialogDriver;
using apptest::Q;
using apptest::ReadBytes;
using apptest::WriteBytes;

// ś in ISO-8859-2, ¶ in windows-1250: a word of Debian's Polish list.
const QByteArray kSakti(
    "\xB6"
    "akti\r\n");

QAction* EncodingEntry(const MainWindow& form, const QString& codePage) {
  for (QAction* entry : form.findChildren<QAction*>(QStringLiteral("encodingEntry")))
    if (entry->data().toString() == codePage) return entry;
  return nullptr;
}

QString CheckedEncoding(const MainWindow& form) {
  QStringList checked;
  for (QAction* entry : form.findChildren<QAction*>(QStringLiteral("encodingEntry")))
    if (entry->isChecked()) checked << entry->data().toString();
  return checked.size() == 1 ? checked.front() : QStringLiteral("<%1 checked>").arg(checked.size());
}

// Whether the system has the locale the environment names; without it an
// old list reads by the C locale's rule.
bool EnvironmentLocaleFound() {
  const locale_t locale = newlocale(LC_ALL_MASK, "", locale_t{});
  if (locale == locale_t{}) return false;
  freelocale(locale);
  return true;
}

QString Panel(const MainWindow& form) { return Part<QLabel>(form, "fileNamePanel")->text(); }

// Typed as a keyboard layout with the letter sends it.
void TypeLetter(Editor* editor, const QString& letter) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
  QApplication::sendEvent(editor, &press);
}

QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray bytes;
  for (const QChar c : text) {
    const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
    bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
  }
  return bytes;
}

QByteArray Utf32(const QString& text, bool bigEndian) {
  QByteArray bytes;
  for (const char32_t c : text.toUcs4())
    for (int i = 0; i < 4; ++i) bytes += char(c >> (8 * (bigEndian ? 3 - i : i)) & 0xFF);
  return bytes;
}

}  // namespace

class EncodingTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    sakti_ = dir_.filePath(QStringLiteral("sakti.txt"));
    WriteBytes(sakti_, kSakti);
    form_ = std::make_unique<MainWindow>();
    form_->setSaveQuestion(new SaveQuestion(form_.get()));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void menuOffersConvertersThatOpen();
  void reopenInNamedEncoding_data();
  void reopenInNamedEncoding();
  void reopenAsksFirst_data();
  void reopenAsksFirst();
  void nulFileIsRefused_data();
  void nulFileIsRefused();

 private:
  QTemporaryDir dir_;
  QString sakti_;
  std::unique_ptr<MainWindow> form_;
};

void EncodingTest::menuOffersConvertersThatOpen() {
  // Every entry names a converter that opens under that name (an unknown
  // one would read as windows-1252 without a word), and the menu is there
  // only for a loaded file.
  const QList<QAction*> entries = form_->findChildren<QAction*>(QStringLiteral("encodingEntry"));
  QVERIFY(entries.size() > 30);
  for (QAction* entry : entries) {
    const std::string name = entry->data().toString().toStdString();
    if (name.empty()) continue;
    QCOMPARE(kelvaro::CodePage(name).name(), name);
  }
  QAction* menu = Part<QMenu>(*form_, "encodingMenu")->menuAction();
  QVERIFY(!menu->isEnabled());
  form_->openDocument(sakti_);
  QVERIFY(menu->isEnabled());
  QCOMPARE(CheckedEncoding(*form_), QString());
  Part<QAction>(*form_, "newAction")->trigger();
  QVERIFY(!menu->isEnabled());
}

void EncodingTest::reopenInNamedEncoding_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("encoding");  // chosen in the menu; "" is "Automatisch"
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("panel");
  QTest::addColumn<QString>("checked");
  QTest::addColumn<QString>("typed");  // then typed at the start
  QTest::addColumn<QByteArray>("saved");
  // ź is BC in ISO-8859-2, 9F in windows-1250.
  QTest::newRow("ISO-8859-2") << kSakti << "ISO-8859-2" << QStringLiteral("\u015Bakti\r\n")
                              << QStringLiteral("f.txt \u2013 ISO-8859-2") << "ISO-8859-2" << QStringLiteral("\u017A")
                              << QByteArray(
                                     "\xBC\xB6"
                                     "akti\r\n");
  QTest::newRow("Automatisch") << kSakti << "" << QStringLiteral("\u00B6akti\r\n") << "f.txt"
                               << "" << QStringLiteral("\u017A")
                               << QByteArray(
                                      "\x9F\xB6"
                                      "akti\r\n");
  QTest::newRow("DOS") << QByteArray("M\x81ller\r\n") << "IBM850" << QStringLiteral("M\u00FCller\r\n")
                       << QStringLiteral("f.txt \u2013 CP850") << "IBM850" << QString() << QByteArray("M\x81ller\r\n");
  // A byte-order mark names the file's encoding itself.
  QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("\u015Bakti"), false)
                                        << "ISO-8859-2" << QStringLiteral("\u015Bakti") << "f.txt"
                                        << "" << QString()
                                        << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("\u015Bakti"), false);
}

void EncodingTest::reopenInNamedEncoding() {
  // Opened by the locale's rule, then read again in the chosen encoding,
  // which the list is saved in from then on.
  QFETCH(QByteArray, bytes);
  QFETCH(QString, encoding);
  QFETCH(QString, text);
  QFETCH(QString, panel);
  QFETCH(QString, checked);
  QFETCH(QString, typed);
  QFETCH(QByteArray, saved);
  if (encoding.isEmpty() && !EnvironmentLocaleFound())
    QSKIP("needs the locale pl_PL.UTF-8 (scripts/install-deps generates it)");
  const QString file = dir_.filePath(QStringLiteral("f.txt"));
  WriteBytes(file, bytes);
  form_->openDocument(file);
  TypeLetter(form_->editor(), QStringLiteral("x"));
  form_->setModified(false);  // the question is another test's
  DialogDriver driver;
  EncodingEntry(*form_, encoding)->trigger();
  QVERIFY2(driver.seen.isEmpty(), qPrintable(driver.log()));
  QCOMPARE(Q(form_->editor()->wholeText()), text);
  QCOMPARE(Panel(*form_), panel);
  QCOMPARE(CheckedEncoding(*form_), checked);
  QVERIFY(!form_->isModified());
  QVERIFY(!form_->editor()->canUndo());
  if (!typed.isEmpty()) TypeLetter(form_->editor(), typed);
  const QString out = dir_.filePath(QStringLiteral("out.txt"));
  form_->editorFile().save(out.toStdU16String());
  QCOMPARE(ReadBytes(out), saved);
}

void EncodingTest::reopenAsksFirst_data() {
  QTest::addColumn<QString>("answer");  // in the save question
  QTest::addColumn<bool>("reopens");
  QTest::newRow("Nein") << "Nein" << true;
  QTest::newRow("Abbrechen") << "Abbrechen" << false;
  QTest::newRow("Ja, then the save dialog cancelled") << "Ja" << false;
}

void EncodingTest::reopenAsksFirst() {
  QFETCH(QString, answer);
  QFETCH(bool, reopens);
  form_->openDocument(sakti_);
  TypeLetter(form_->editor(), QStringLiteral("x"));
  QVERIFY(form_->isModified());
  DialogDriver driver;
  driver.then("SaveQuestion", [answer](QDialog* d) {
    const char* button = answer == QLatin1String("Ja")     ? "yesButton"
                         : answer == QLatin1String("Nein") ? "noButton"
                                                           : "cancelButton";
    QTest::mouseClick(Part<QPushButton>(*d, button), Qt::LeftButton);
  });
  if (answer == QLatin1String("Ja")) driver.then("QFileDialog", [](QDialog* d) { d->reject(); });
  EncodingEntry(*form_, QStringLiteral("ISO-8859-2"))->trigger();
  QVERIFY2(driver.finished(), qPrintable(driver.log()));
  QVERIFY2(!driver.log().contains(QLatin1String("unexpected")), qPrintable(driver.log()));
  QCOMPARE(Q(form_->editor()->wholeText()),
           reopens ? QStringLiteral("\u015Bakti\r\n") : QStringLiteral("x\u00B6akti\r\n"));
  QCOMPARE(form_->isModified(), !reopens);
  QCOMPARE(CheckedEncoding(*form_), reopens ? QStringLiteral("ISO-8859-2") : QString());
  QCOMPARE(Panel(*form_), reopens ? QStringLiteral("sakti.txt \u2013 ISO-8859-2") : QStringLiteral("sakti.txt"));
}

void EncodingTest::nulFileIsRefused_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("offset");
  QTest::addColumn<QString>("looks");  // the second line, or ""
  const QString list = QStringLiteral("Apfel\r\nBirne\r\n");
  QTest::newRow("UTF-16LE without a mark") << Utf16(list, false) << 1 << "UTF-16LE ohne";
  QTest::newRow("UTF-16BE without a mark") << Utf16(list, true) << 0 << "UTF-16BE ohne";
  // FF FE reads as UTF-16LE: its first code unit is U+0000.
  QTest::newRow("UTF-32LE with its mark") << Utf32(QStringLiteral("\uFEFF") + list, false) << 2 << "UTF-32LE mit";
  QTest::newRow("UTF-32BE without a mark") << Utf32(list, true) << 0 << "UTF-32BE ohne";
  QTest::newRow("UTF-8 with one NUL") << QByteArray(
                                             "Stra\xC3\x9F"
                                             "e\r\n\0M\xC3\xBCller\r\n",
                                             19)
                                      << 9 << "";
}

void EncodingTest::nulFileIsRefused() {
  // Dropped while a list read in a named encoding is being edited, and
  // "Nein" to saving it: the error box comes, and nothing of the list, its
  // name or its format has gone.
  QFETCH(QByteArray, bytes);
  QFETCH(int, offset);
  QFETCH(QString, looks);
  const QString file = dir_.filePath(QStringLiteral("nul.txt"));
  WriteBytes(file, bytes);
  form_->openDocument(sakti_, "ISO-8859-2");
  TypeLetter(form_->editor(), QStringLiteral("x"));
  const std::u16string before = form_->editor()->wholeText();
  const kelvaro::FileFormat format = form_->editorFile().format();
  DialogDriver driver;
  driver.then("SaveQuestion", [](QDialog* d) { QTest::mouseClick(Part<QPushButton>(*d, "noButton"), Qt::LeftButton); });
  driver.then("QMessageBox", [](QDialog* d) { d->accept(); });
  apptest::DropUrls(form_->editor(), {QUrl::fromLocalFile(file)});
  QVERIFY2(driver.finished(), qPrintable(driver.log()));
  QString message = QStringLiteral(
                        "Die Datei %1 enthält an Byte-Offset %2 ein NUL-Zeichen und wird nicht geöffnet, "
                        "damit nichts verloren geht.")
                        .arg(file)
                        .arg(offset);
  if (!looks.isEmpty()) message += QStringLiteral("\nSie sieht aus wie %1 Byte-Order-Mark.").arg(looks);
  QCOMPARE(driver.messages, QStringList(message));
  QVERIFY(form_->editor()->wholeText() == before);
  QVERIFY(form_->isModified());
  QVERIFY(form_->editorFile().format() == format);
  QCOMPARE(Panel(*form_), QStringLiteral("sakti.txt \u2013 ISO-8859-2"));
  QCOMPARE(CheckedEncoding(*form_), QStringLiteral("ISO-8859-2"));
  QCOMPARE(ReadBytes(file), bytes);
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  const apptest::PrivateSettings settings;
  app.setQuitOnLastWindowClosed(false);
  EncodingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Encoding_test.moc"
