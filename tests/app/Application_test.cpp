// The application's error box: its text and the two ways errors reach it.

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/Application.h"

namespace {

class Throwing : public QObject {
 public:
  explicit Throwing(std::string message) : message_(std::move(message)) {}
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error(message_);
    return QObject::event(e);
  }

 private:
  std::string message_;
};

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void errorBoxText_data();
  void errorBoxText();
  void errorReachesTheBox_data();
  void errorReachesTheBox();
};

void ApplicationTest::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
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
  QTest::newRow("event") << false << "Stream write error" << "Stream write error.";
  QTest::newRow("command") << true << "Stream write error" << "Stream write error.";
  QTest::newRow("file name that looks like markup")
      << true << "Cannot create file /tmp/<b>x" << "Cannot create file /tmp/<b>x.";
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
    connect(&action, &QAction::triggered, this, [what] {
      Application::guarded([&what] { throw std::runtime_error(what); });
    });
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

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Application app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Application_test.moc"
