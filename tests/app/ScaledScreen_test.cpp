// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a screen scaled to 200 % (run with QT_SCALE_FACTOR=2):
// the offscreen screen's 800 x 600 pixels leave 400 x 300 for the window,
// too small for the splash's fixed size, and the window must still fit.

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <clocale>

#include "app/MainWindow.h"

class ScaledScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void splashFitsTheScreen() {
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect room = window.screen()->availableGeometry();
    QVERIFY2(room.width() < MainWindow::kSplashContent.width(), "the screen is not too small");
    QVERIFY(room.contains(window.frameGeometry()));
    // Still fixed while the splash shows; free once the editor is shown.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    window.showEditor();
    QVERIFY(window.maximumSize().width() > room.width());
  }
};

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  ScaledScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ScaledScreen_test.moc"
