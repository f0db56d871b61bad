// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SaveQuestion.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

#include "tests/app/WindowParts.h"

using Answer = SaveQuestion::Answer;
// Lets an Answer travel in a QVariant, which is how the "expected" column of answers_data()
// reaches QFETCH.
Q_DECLARE_METATYPE(Answer)

namespace {

enum class Act { ClickYes, ClickNo, ClickCancel, Escape, CloseBox, Enter, TabEnter, AltJ, AltN, KeyJ, KeyN };

// Runs while the dialog is modal, from the callback given to AskWith(). Keys go to the widget that
// holds the focus inside the dialog, or to the dialog itself if none does, so the result of Enter
// or Tab depends on the focus at the moment of the call.
void Perform(SaveQuestion& dlg, Act act) {
  QWidget* focus = dlg.focusWidget() ? dlg.focusWidget() : &dlg;
  switch (act) {
    case Act::ClickYes: QTest::mouseClick(Part<QPushButton>(dlg, "yesButton"), Qt::LeftButton); break;
    case Act::ClickNo: QTest::mouseClick(Part<QPushButton>(dlg, "noButton"), Qt::LeftButton); break;
    case Act::ClickCancel: QTest::mouseClick(Part<QPushButton>(dlg, "cancelButton"), Qt::LeftButton); break;
    case Act::Escape: QTest::keyClick(focus, Qt::Key_Escape); break;
    case Act::CloseBox: dlg.close(); break;
    case Act::Enter: QTest::keyClick(focus, Qt::Key_Return); break;
    case Act::TabEnter:
      QTest::keyClick(focus, Qt::Key_Tab);
      // Tab has moved the focus, so it is read again here. The `focus` pointer still names the old
      // button: starting on Ja, it would answer Yes where the tests expect No.
      QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
      break;
    case Act::AltJ:
    case Act::AltN:
      // Shortcuts work only in the active window. On failure QVERIFY leaves just this function, so
      // the dialog stays open until the guard in AskWith() ends it.
      QVERIFY(QTest::qWaitForWindowActive(&dlg));
      QTest::keyClick(&dlg, act == Act::AltJ ? Qt::Key_J : Qt::Key_N, Qt::AltModifier);
      break;
    case Act::KeyJ: QTest::keyClick(focus, Qt::Key_J); break;
    case Act::KeyN: QTest::keyClick(focus, Qt::Key_N); break;
  }
}

// What one showing gave. A forced close also yields some answer, so `stuck` has to be checked
// before `answer` means anything.
struct Showing {
  Answer answer = Answer::Cancel;
  bool wasModal = false;
  bool stuck = false;
};

// Asks the question and runs `inside` on the modal dialog once it is up.
Showing AskWith(SaveQuestion& dlg, QWidget* over, const std::function<void()>& inside) {
  Showing s;
  // Queued before ask() is called, because ask() returns only after the dialog has closed. The
  // zero timer fires in the event loop that runs meanwhile.
  QTimer::singleShot(0, &dlg, [&] {
    s.wasModal = QApplication::activeModalWidget() == &dlg;
    inside();
  });
  // A dialog that does not close fails the test instead of hanging it.
  QTimer guard;
  // The guard is local, so it dies with this call and cannot close a later showing of the same
  // dialog.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &dlg, [&] {
    s.stuck = true;
    dlg.done(-1);
  });
  guard.start(5000);
  s.answer = dlg.ask(over);
  return s;
}

// Whether the focused button looks different from itself without the focus:
// Enter presses it, so the user must see which one it is.
bool DrawsItsFocus(SaveQuestion& dlg) {
  // QApplication::focusWidget() reports a widget only while its window is active, so activation
  // comes first.
  if (!QTest::qWaitForWindowActive(&dlg)) return false;
  auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
  if (!focused || focused->window() != &dlg) return false;
  const QImage withFocus = focused->grab().toImage();
  // Picks a button other than the focused one: Ja if Nein has the focus, Nein if Ja or Abbrechen
  // has it. Moving the focus there allows a second picture of the same button without it.
  QPushButton* other =
      Part<QPushButton>(dlg, focused->objectName() == QLatin1String("noButton") ? "yesButton" : "noButton");
  other->setFocus(Qt::OtherFocusReason);
  const QImage withoutFocus = focused->grab().toImage();
  // Puts the focus back, since the Perform() that follows sends its keys to the focused button.
  focused->setFocus(Qt::OtherFocusReason);
  return withFocus != withoutFocus;
}

}  // namespace

// The tests share one pattern: AskWith() shows the dialog, a callback notes its state and then
// closes it through Perform(), and the checks run after ask() has returned. Tests of a single
// answer build a new dialog, while those about remembered focus or place reuse one.
class SaveQuestionTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this slot before the others, so ":/confirm.bmp" is registered by the time looks()
  // asks for it.
  void initTestCase() { Q_INIT_RESOURCE(resources); }

  void looks() {
    SaveQuestion dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Datei wurde verändert"));
    QCOMPARE(dlg.size(), QSize(290, 113));
    QCOMPARE(Part<QLabel>(dlg, "questionLabel")->text(), QStringLiteral("Möchten Sie die Änderungen speichern?"));
    QCOMPARE(Part<QLabel>(dlg, "picture")->geometry(), QRect(12, 16, 32, 32));
    QVERIFY(QFile::exists(QStringLiteral(":/confirm.bmp")));
    QCOMPARE(Part<QLabel>(dlg, "picture")->pixmap().size(), QSize(32, 32));
    QVERIFY(Part<QLabel>(dlg, "picture")->pixmap().hasAlphaChannel());
    struct Row {
      QPushButton* button;
      const char* text;
      QRect geometry;
    };
    const Row rows[] = {
        {Part<QPushButton>(dlg, "yesButton"), "&Ja", QRect(24, 80, 75, 25)},
        {Part<QPushButton>(dlg, "noButton"), "&Nein", QRect(108, 80, 75, 25)},
        {Part<QPushButton>(dlg, "cancelButton"), "Abbrechen", QRect(192, 80, 75, 25)},
    };
    for (const Row& row : rows) {
      QCOMPARE(row.button->text(), QString::fromUtf8(row.text));
      QCOMPARE(row.button->geometry(), row.geometry);
      // With both flags off, QDialog has no default button to press on Enter, so the Enter rows of
      // answers() depend on the focused button alone.
      QVERIFY(!row.button->isDefault());
      QVERIFY(!row.button->autoDefault());
    }
  }

  void answers_data() {
    QTest::addColumn<Act>("act");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("Ja clicked") << Act::ClickYes << Answer::Yes;
    QTest::newRow("Nein clicked") << Act::ClickNo << Answer::No;
    QTest::newRow("Abbrechen clicked") << Act::ClickCancel << Answer::Cancel;
    QTest::newRow("Esc") << Act::Escape << Answer::Cancel;
    QTest::newRow("close box") << Act::CloseBox << Answer::Cancel;
    QTest::newRow("Enter presses the first button") << Act::Enter << Answer::Yes;
    QTest::newRow("Tab then Enter presses Nein") << Act::TabEnter << Answer::No;
    QTest::newRow("Alt+J") << Act::AltJ << Answer::Yes;
    QTest::newRow("Alt+N") << Act::AltN << Answer::No;
    QTest::newRow("J") << Act::KeyJ << Answer::Yes;
    QTest::newRow("N") << Act::KeyN << Answer::No;
  }

  void answers() {
    QFETCH(Act, act);
    QFETCH(Answer, expected);
    // A new dialog for each row keeps a remembered focus from changing what Enter or Tab does.
    SaveQuestion dlg;
    const Showing s = AskWith(dlg, nullptr, [&] { Perform(dlg, act); });
    QVERIFY(s.wasModal);
    QVERIFY(!s.stuck);
    QCOMPARE(s.answer, expected);
    QVERIFY(!dlg.isVisible());
  }

  // The focus comes back on the button that had it when the dialog closed,
  // and shows on it, whether the last answer came by mouse or by key.
  void focusRemembered() {
    // The steps form a chain: each focusAtShow is the button on which the step before left the
    // focus. Clicking Abbrechen in step 2 makes step 3 open on cancelButton, and J in step 5 makes
    // step 6 open on yesButton. A step inserted or moved changes what its successor must expect.
    struct Step {
      const char* focusAtShow;
      Act act;
      Answer answer;
    };
    const std::vector<Step> steps = {
        {"yesButton", Act::TabEnter, Answer::No},        {"noButton", Act::Escape, Answer::Cancel},
        {"noButton", Act::ClickCancel, Answer::Cancel},  {"cancelButton", Act::Enter, Answer::Cancel},
        {"cancelButton", Act::CloseBox, Answer::Cancel}, {"cancelButton", Act::KeyJ, Answer::Yes},
        {"yesButton", Act::Enter, Answer::Yes},
    };
    SaveQuestion dlg;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      QString focusAtShow;
      bool focusShown = false;
      const Showing s = AskWith(dlg, nullptr, [&] {
        // The name is taken first, because DrawsItsFocus() moves the focus about and Perform()
        // closes the dialog.
        if (dlg.focusWidget()) focusAtShow = dlg.focusWidget()->objectName();
        focusShown = DrawsItsFocus(dlg);
        Perform(dlg, step.act);
      });
      const QByteArray where = "step " + QByteArray::number(qulonglong(i));
      QVERIFY2(!s.stuck, where);
      QVERIFY2(focusShown, where + " shows no focus");
      QVERIFY2(focusAtShow == QLatin1String(step.focusAtShow), where + " focus " + focusAtShow.toUtf8());
      QVERIFY2(s.answer == step.answer, where);
    }
  }

  void firstPlacement_data() {
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QPoint>("expected");
    // The dialog is 290 x 113, so x = 100 + (480 - 290) / 2 = 195 and y = 100 + (554 - 113) / 2 =
    // 320, rounded down. In the next row x would be -300 + 55 = -245 and becomes 0, while y stays
    // 150 + 93 = 243.
    QTest::newRow("centred") << QRect(100, 100, 480, 554) << QPoint(195, 320);
    QTest::newRow("kept right of 0") << QRect(-300, 150, 400, 300) << QPoint(0, 243);
    QTest::newRow("kept below 0") << QRect(50, -300, 400, 300) << QPoint(105, 0);
    QTest::newRow("kept at 0, 0") << QRect(-300, -200, 400, 300) << QPoint(0, 0);
  }

  void firstPlacement() {
    QFETCH(QRect, mainWindow);
    QFETCH(QPoint, expected);
    // Without a frame the window's outer position and size equal the row's rectangle, so no title
    // bar shifts the expected point.
    QWidget main(nullptr, Qt::FramelessWindowHint);
    main.setGeometry(mainWindow);
    main.show();
    SaveQuestion dlg(&main);
    QPoint shownAt;
    const Showing s = AskWith(dlg, nullptr, [&] {
      shownAt = dlg.pos();
      Perform(dlg, Act::ClickNo);
    });
    QVERIFY(!s.stuck);
    QCOMPARE(shownAt, expected);
  }

  // After the first showing the dialog stays where it was, wherever the
  // main window has gone meanwhile.
  void placeRemembered() {
    QWidget main(nullptr, Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 480, 554);
    main.show();
    SaveQuestion dlg(&main);
    Showing s = AskWith(dlg, nullptr, [&] {
      dlg.move(310, 40);
      Perform(dlg, Act::Escape);
    });
    QVERIFY(!s.stuck);
    // Centring again would now give (495, 520), well away from the remembered (310, 40).
    main.move(400, 300);
    // The second round shows that the place also survives a showing in which nobody moved the
    // dialog.
    for (int round = 0; round < 2; ++round) {
      QPoint shownAt;
      s = AskWith(dlg, &main, [&] {
        shownAt = dlg.pos();
        Perform(dlg, Act::ClickYes);
      });
      QVERIFY(!s.stuck);
      QCOMPARE(shownAt, QPoint(310, 40));
    }
  }
};

QTEST_MAIN(SaveQuestionTest)
#include "SaveQuestion_test.moc"
