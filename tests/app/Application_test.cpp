// SPDX-License-Identifier: GPL-3.0-or-later
// The application's error box: its text and the two ways errors reach it;
// and the settings that Qt's own dialogs would keep.

#include "app/Application.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// An empty message stands for running out of memory.
[[noreturn]] void Throw(const std::string& message) {
  if (message.empty()) throw std::bad_alloc();
  throw std::runtime_error(message);
}

class Throwing : public QObject {
 public:
  explicit Throwing(std::string message) : message_(std::move(message)) {}
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) Throw(message_);
    return QObject::event(e);
  }

 private:
  std::string message_;
};

// The folder of the user's settings, set by main() before Qt starts.
QString configHome;

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void errorBoxText_data();
  void errorBoxText();
  void errorReachesTheBox_data();
  void errorReachesTheBox();
  void fileDialogLeavesNoSettings();
};

void ApplicationTest::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  // clang-format off
  QTest::newRow("letter") << "Stream write error" << "Stream write error.";
  QTest::newRow("digit") << "Code: 2" << "Code: 2.";
  QTest::newRow("umlaut") << QStringLiteral("Datei Ä") << QStringLiteral("Datei Ä.");
  QTest::newRow("outside the BMP") << QStringLiteral("Liste \U0001D11E")
                                   << QStringLiteral("Liste \U0001D11E.");
  QTest::newRow("full stop") << "Done." << "Done.";
  QTest::newRow("question mark") << "Really?" << "Really?";
  QTest::newRow("colon") << "Name:" << "Name:";
  QTest::newRow("blank") << "Trailing " << "Trailing ";
  QTest::newRow("line feed") << "Two\nlines\n" << "Two\nlines\n";
  QTest::newRow("bracket") << "List index out of bounds (7)" << "List index out of bounds (7).";
  QTest::newRow("empty") << "" << "";
  // clang-format on
}

void ApplicationTest::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(Application::errorBoxText(message), shown);
}

void ApplicationTest::errorReachesTheBox_data() {
  QTest::addColumn<bool>("command");  // a command's handler, else any event
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  // clang-format off
  QTest::newRow("event") << false << "Stream write error" << "Stream write error.";
  QTest::newRow("command") << true << "Stream write error" << "Stream write error.";
  QTest::newRow("file name that looks like markup")
      << true << "Cannot create file /tmp/<b>x" << "Cannot create file /tmp/<b>x.";
  // In words, as kelvaro-sort says it: the system's text for ENOMEM.
  const QString noMemory = QString::fromLocal8Bit(std::strerror(ENOMEM)) + QLatin1Char('.');
  QTest::newRow("out of memory in an event") << false << "" << noMemory;
  QTest::newRow("out of memory in a command") << true << "" << noMemory;
  // clang-format on
}

void ApplicationTest::errorReachesTheBox() {
  QFETCH(bool, command);
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QString title, text, read;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer::singleShot(0, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    title = box->windowTitle();
    text = box->text();
    // What the box shows, markup rendered, as a screen reader reads it.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
      if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label))
        read = face->text(QAccessible::Name);
    icon = box->icon();
    box->accept();
  });
  if (command) {
    QAction action;
    const std::string what = message.toStdString();
    connect(&action, &QAction::triggered, this, [what] { Application::guarded([&what] { Throw(what); }); });
    action.trigger();
  } else {
    Throwing target(message.toStdString());
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
  }
  QCOMPARE(title, QStringLiteral("Kelvaro"));
  QCOMPARE(text, shown);
  QCOMPARE(read, shown);
  QCOMPARE(icon, QMessageBox::Critical);
  // The loop goes on.
  bool served = false;
  QTimer::singleShot(0, this, [&] { served = true; });
  QTRY_VERIFY(served);
}

void ApplicationTest::fileDialogLeavesNoSettings() {
  // Qt's file dialog would note the folders it saw in the user's settings.
  QTemporaryDir folder;
  {
    QFileDialog dialog(nullptr, QStringLiteral("Datei öffnen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QTimer::singleShot(0, &dialog, [&] {
      dialog.setDirectory(folder.path());
      dialog.reject();
    });
    dialog.exec();
  }
  QStringList written;
  for (QDirIterator it(configHome, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    written << it.next();
  QCOMPARE(written, QStringList());
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QTemporaryDir config;
  configHome = config.path();
  qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
  Application app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Application_test.moc"
