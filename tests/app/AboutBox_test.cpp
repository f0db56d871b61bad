// SPDX-License-Identifier: GPL-3.0-or-later
// The About box, shown modally and driven with real key events.

#include "app/AboutBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "tests/app/WindowParts.h"

// Each slot builds its own AboutBox, so no test sees the state another one left. closing() runs
// once for each row of closing_data().
class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void layout();
  void closing_data();
  void closing();
  void noticeNamesTheLicence();
};

void AboutBoxTest::noticeNamesTheLicence() {
  // The whole notice is shown above the button, none of it cut.
  AboutBox box;
  box.show();
  const QLabel* terms = Part<QLabel>(box, "termsLabel");
  QCOMPARE(terms->text(), QStringLiteral("Freie Software unter der GPL, Version 3 oder neuer; ohne jede Gewähr."));
  QVERIFY(terms->geometry().bottom() < Part<QPushButton>(box, "okButton")->geometry().top());
  QVERIFY(terms->height() >= terms->heightForWidth(terms->width()));
}

void AboutBoxTest::layout() {
  AboutBox box;
  QCOMPARE(box.objectName(), QStringLiteral("aboutBox"));
  QCOMPARE(box.windowTitle(), QStringLiteral("kelvaro"));
  QCOMPARE(box.size(), QSize(264, 106));
  // Equal minimum and maximum sizes mean that the user cannot resize the box.
  QCOMPARE(box.minimumSize(), box.maximumSize());
  QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
  QCOMPARE(Part<QLabel>(box, "versionLabel")->text(), QStringLiteral("Version 1.0 / 2004"));
  QCOMPARE(Part<QLabel>(box, "versionLabel")->pos(), QPoint(8, 12));
  QCOMPARE(Part<QLabel>(box, "termsLabel")->pos(), QPoint(8, 36));
  QVERIFY(!Part<QLabel>(box, "termsLabel")->text().isEmpty());
  QVERIFY(!Part<QLabel>(box, "termsLabel")->text().contains(u'\n'));
  QVERIFY(Part<QLabel>(box, "termsLabel")->geometry().right() < box.width() - 4);  // one line that fits
  QCOMPARE(Part<QPushButton>(box, "okButton")->text(), QStringLiteral("OK"));
  QCOMPARE(Part<QPushButton>(box, "okButton")->geometry(), QRect(93, 68, 75, 25));
  QVERIFY(Part<QPushButton>(box, "okButton")->isDefault());
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // Both centres are rounded to whole pixels, so a distance of up to 2, across plus down, is
  // allowed.
  QVERIFY((box.geometry().center() - centre).manhattanLength() <= 2);
}

void AboutBoxTest::closing_data() {
  QTest::addColumn<int>("key");  // 0: the close box
  QTest::addColumn<bool>("closes");
  QTest::addColumn<int>("result");
  // The -1 is a placeholder: closing() compares results only where closes is true, and Escape must
  // leave the box open.
  QTest::newRow("Escape") << int(Qt::Key_Escape) << false << -1;
  QTest::newRow("Enter") << int(Qt::Key_Return) << true << int(QDialog::Accepted);
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << int(QDialog::Accepted);
  QTest::newRow("Space on OK") << int(Qt::Key_Space) << true << int(QDialog::Accepted);
  QTest::newRow("close box") << 0 << true << int(QDialog::Rejected);
}

void AboutBoxTest::closing() {
  QFETCH(int, key);
  QFETCH(bool, closes);
  QFETCH(int, result);
  AboutBox box;
  bool stayedOpen = false;
  // exec() blocks until the box closes, so the key has to be queued before it; the timer fires
  // inside the box's own event loop.
  QTimer::singleShot(0, this, [&] {
    QVERIFY(QTest::qWaitForWindowActive(&box));
    if (key == 0) {
      box.close();
    } else {
      // The key goes to the widget that has the focus, as from a keyboard, so Space presses OK
      // only if the button holds the focus.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    stayedOpen = box.isVisible();
    // A box that ignored its key is closed here, or exec() would never return.
    if (stayedOpen) box.close();
  });
  const int got = box.exec();
  QCOMPARE(stayedOpen, !closes);
  if (closes) QCOMPARE(got, result);
}

QTEST_MAIN(AboutBoxTest)
#include "AboutBox_test.moc"
