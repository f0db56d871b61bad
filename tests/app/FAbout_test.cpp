// The About box, shown modally and driven with real key events.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/FAbout.h"

// Checks the About box's fixed look and which keys end it. The layout test only builds the box and
// reads its widgets. The closing test runs the box modally once per table row: a zero timer queued
// before exec() sends the key from inside the modal loop, then closes a box that is still open, so
// exec() returns even when the key is expected to do nothing.
class FAboutTest : public QObject {
  Q_OBJECT

 private slots:
  void layout();
  void closing_data();
  void closing();
};

void FAboutTest::layout() {
  TAboutForm box;
  QCOMPARE(box.objectName(), QStringLiteral("AboutForm"));
  QCOMPARE(box.windowTitle(), QStringLiteral("kelvaro"));
  QCOMPARE(box.size(), QSize(264, 106));
  QCOMPARE(box.minimumSize(), box.maximumSize());
  QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
  QCOMPARE(box.Label1->text(), QStringLiteral("Version 1.0 / 2004"));
  QCOMPARE(box.Label1->pos(), QPoint(8, 12));
  QCOMPARE(box.Label2->pos(), QPoint(8, 36));
  QVERIFY(!box.Label2->text().isEmpty());
  QVERIFY(!box.Label2->text().contains(u'\n'));
  // With the label at x = 8 and the box 264 wide, the text's right edge has to stay below 260.
  QVERIFY(box.Label2->geometry().right() < box.width() - 4);  // one line that fits
  QCOMPARE(box.btnOK->text(), QStringLiteral("OK"));
  QCOMPARE(box.btnOK->geometry(), QRect(93, 68, 75, 25));
  QVERIFY(box.btnOK->isDefault());
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  QVERIFY((box.geometry().center() - centre).manhattanLength() <= 2);
}

void FAboutTest::closing_data() {
  QTest::addColumn<int>("key");  // 0: the close box
  QTest::addColumn<bool>("closes");
  QTest::addColumn<int>("result");
  // The -1 is a filler: the result is compared only in rows that close the box.
  QTest::newRow("Escape") << int(Qt::Key_Escape) << false << -1;
  QTest::newRow("Enter") << int(Qt::Key_Return) << true << int(QDialog::Accepted);
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << int(QDialog::Accepted);
  QTest::newRow("Space on OK") << int(Qt::Key_Space) << true << int(QDialog::Accepted);
  QTest::newRow("close box") << 0 << true << int(QDialog::Rejected);
}

void FAboutTest::closing() {
  QFETCH(int, key);
  QFETCH(bool, closes);
  QFETCH(int, result);
  TAboutForm box;
  bool stayedOpen = false;
  QTimer::singleShot(0, this, [&] {
    QVERIFY(QTest::qWaitForWindowActive(&box));
    if (key == 0) {
      box.close();
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    // Read before the fallback close, which would otherwise hide that Escape left the box open.
    stayedOpen = box.isVisible();
    if (stayedOpen) box.close();
  });
  const int got = box.exec();
  QCOMPARE(stayedOpen, !closes);
  if (closes) QCOMPARE(got, result);
}

QTEST_MAIN(FAboutTest)
#include "FAbout_test.moc"
