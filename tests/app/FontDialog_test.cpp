// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FontDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

// Exercises FontDialog with real widgets, and FontFromChoice on its own as a plain function. Each
// dialog test prepares an EditorFont, hands it to RunWith and acts on the open dialog through a
// callback, which a zero timer starts inside the dialog's modal loop. The callback may change
// things with the pick and toggle helpers and has to end with Finish, because execute returns only
// once the dialog has closed. The test then checks the font that was passed in. Several tests show
// one dialog twice, which brings out state left over from the showing before.
Q_DECLARE_METATYPE(EditorFont)

namespace {

const QString kSans = QStringLiteral("DejaVu Sans");
const QString kSerif = QStringLiteral("DejaVu Serif");
const QString kMono = QStringLiteral("DejaVu Sans Mono");

EditorFont Font(const QString& face, int size, QColor color = Qt::black,
                QFontDatabase::WritingSystem script = QFontDatabase::Any) {
  EditorFont f;
  f.face = face;
  f.pointSize = size;
  f.color = color;
  f.writingSystem = script;
  return f;
}

// Without an italic face the dialog cannot offer italic.
bool HasItalic(const QString& face) {
  const QStringList styles = QFontDatabase::styles(face);
  // The database is asked about each style, so the test does not depend on how a style is named. A
  // face with no styles gives false.
  return std::any_of(styles.begin(), styles.end(), [&](const QString& s) { return QFontDatabase::italic(face, s); });
}

// A script that DejaVu Sans has no glyphs for.
QFontDatabase::WritingSystem ScriptSansLacks() {
  const auto has = QFontDatabase::writingSystems(kSans);
  // Counting starts at 1 because 0 is Any, which is no script of its own. Scripts without a name
  // are passed over, since PickScript finds its entry by name.
  for (int i = 1; i < QFontDatabase::WritingSystemsCount; ++i) {
    const auto script = QFontDatabase::WritingSystem(i);
    if (!has.contains(script) && !QFontDatabase::writingSystemName(script).isEmpty()) return script;
  }
  // Any doubles as "none found"; colourAndScript_data checks for it before it builds rows on the
  // result.
  return QFontDatabase::Any;
}

// What a user's pick in a list does: the item becomes current, then activated.
void Pick(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so the
  // signal is sent by hand. Without it the dialog could not tell a pick from its own filling of
  // the list.
  emit list->activated(index);
}

void PickScript(FontDialog& dlg, QFontDatabase::WritingSystem script) {
  QComboBox* list = dlg.scriptList();
  // The entry is looked up by its displayed name, so the script has to be in the list at this
  // moment; otherwise findText gives -1 and the list is left with nothing selected.
  Pick(list, list->findText(QFontDatabase::writingSystemName(script)));
}

void PickFace(FontDialog& dlg, const QString& face) {
  // The chooser holds more than one list view, so the face list is recognised by its content: the
  // first string list that has the face. The whole string must match, so "DejaVu Sans" does not
  // stop at "DejaVu Sans Mono".
  for (QListView* view : dlg.fontChooser()->findChildren<QListView*>()) {
    auto* model = qobject_cast<QStringListModel*>(view->model());
    const int row = model ? int(model->stringList().indexOf(face)) : -1;
    if (row >= 0) {
      view->setCurrentIndex(model->index(row));
      return;
    }
  }
  QFAIL("face not listed");
}

// The box is found by its caption with the access key mark removed, in English or German, because
// the language of Qt's texts depends on the translator in use.
void ToggleUnderline(FontDialog& dlg) {
  for (QCheckBox* box : dlg.fontChooser()->findChildren<QCheckBox*>())
    if (box->text().remove(QLatin1Char('&')).compare(QLatin1String("Underline"), Qt::CaseInsensitive) == 0 ||
        box->text().remove(QLatin1Char('&')) == QLatin1String("Unterstrichen"))
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // on the box itself
}

// The first two endings confirm the dialog, the other three abandon it; endings_data pairs each
// with the expected result.
enum class End { OkButton, EnterInFaces, CancelButton, Escape, CloseBox };

void Finish(FontDialog& dlg, End how) {
  switch (how) {
    case End::OkButton: QTest::mouseClick(dlg.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton); break;
    case End::EnterInFaces:
      for (QListView* view : dlg.fontChooser()->findChildren<QListView*>()) {
        QTest::keyClick(view, Qt::Key_Return);
        // This leaves the loop, so only the first view found gets the key; the next break leaves
        // the switch.
        break;
      }
      break;
    case End::CancelButton: QTest::mouseClick(dlg.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton); break;
    // The key goes to a child widget, so the row also covers Esc travelling up from there to the
    // dialog.
    case End::Escape: QTest::keyClick(dlg.colorList(), Qt::Key_Escape); break;
    case End::CloseBox: dlg.close(); break;
  }
}

// What RunWith saw: the result of execute, whether the dialog was the active modal widget when the
// callback began, and whether the guard had to close it.
struct Run {
  bool confirmed = false;
  bool wasModal = false;
  bool stuck = false;
};

Run RunWith(FontDialog& dlg, EditorFont& f, const std::function<void()>& inside) {
  Run r;
  // Queued before execute blocks, so it fires as soon as the dialog's own event loop runs.
  // Capturing by reference works because this function stays on the stack until execute returns.
  QTimer::singleShot(0, &dlg, [&] {
    r.wasModal = QApplication::activeModalWidget() == &dlg;
    inside();
  });
  // A dialog that does not close fails the test instead of hanging it.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &dlg, [&] {
    r.stuck = true;
    dlg.reject();
  });
  // Five seconds for the whole callback. The timer is a local object, so returning earlier
  // destroys it and it cannot reject a later showing of the same dialog.
  guard.start(5000);
  r.confirmed = dlg.execute(f);
  return r;
}

}  // namespace

// The macro specialises a Qt template and so has to stand outside the unnamed namespace. It lets
// End travel through addColumn and QFETCH.
Q_DECLARE_METATYPE(End)

class FontDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QStringList families = QFontDatabase::families();
    // Picks and expected faces name these families, and a missing one would be replaced by some
    // other font. A skip here skips the whole class.
    for (const QString& face : {kSans, kSerif, kMono})
      if (!families.contains(face)) QSKIP("the DejaVu faces are not installed");
  }

  // Confirming what was shown gives back the same font, whatever it holds.
  void roundTrip_data() {
    QTest::addColumn<EditorFont>("start");
    EditorFont styled = Font(kSerif, 14, QColor(0xFF0000));
    // All four styles at once, so a style dropped on the way in or out shows up as true turning
    // into false.
    styled.bold = styled.italic = styled.underline = styled.strikeOut = true;
    QTest::newRow("plain") << Font(kSans, 9);
    QTest::newRow("every style") << styled;
    QTest::newRow("colour outside the list, script") << Font(kMono, 11, QColor(0x123456), QFontDatabase::Greek);
    QTest::newRow("script the face lacks") << Font(kSans, 10, Qt::black, ScriptSansLacks());
    // 100 points lies above 72, where Qt's list of standard sizes ends, so the size has to survive
    // without an entry of its own.
    QTest::newRow("large size") << Font(kSans, 100);
  }

  void roundTrip() {
    QFETCH(EditorFont, start);
    // Skips just this row; the rows without italic still run.
    if (start.italic && !HasItalic(start.face))
      QSKIP("no italic DejaVu face is installed (package fonts-dejavu-extra)");
    FontDialog dlg;
    // The second round reuses the dialog after a confirmed showing and has to load the start font
    // afresh.
    for (int round = 0; round < 2; ++round) {
      EditorFont f = start;
      const Run r = RunWith(dlg, f, [&] { Finish(dlg, End::OkButton); });
      QVERIFY(r.wasModal);
      QVERIFY(!r.stuck);
      QVERIFY(r.confirmed);
      // Compared member by member, so that a failure names the property that was lost.
      QCOMPARE(f.face, start.face);
      QCOMPARE(f.pointSize, start.pointSize);
      QCOMPARE(f.bold, start.bold);
      QCOMPARE(f.italic, start.italic);
      QCOMPARE(f.underline, start.underline);
      QCOMPARE(f.strikeOut, start.strikeOut);
      QCOMPARE(f.color, start.color);
      QCOMPARE(f.writingSystem, start.writingSystem);
    }
  }

  // Only a confirmation takes the choice; every other way out changes nothing.
  void endings_data() {
    QTest::addColumn<End>("how");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("OK") << End::OkButton << true;
    QTest::newRow("Enter in the face list") << End::EnterInFaces << true;
    QTest::newRow("Abbrechen") << End::CancelButton << false;
    QTest::newRow("Esc") << End::Escape << false;
    QTest::newRow("close box") << End::CloseBox << false;
  }

  void endings() {
    QFETCH(End, how);
    QFETCH(bool, confirmed);
    FontDialog dlg;
    const EditorFont start = Font(kSans, 10);
    // Twice, so that an ending that hides part of the dialog shows up too.
    for (int round = 0; round < 2; ++round) {
      // Each round starts from the untouched font, so a change that leaks through a cancelled
      // showing is seen in that round.
      EditorFont f = start;
      const Run r = RunWith(dlg, f, [&] {
        // Face, underline and colour are changed whatever the ending is, so a cancelled dialog has
        // something to discard and a confirmed one something to deliver.
        PickFace(dlg, kSerif);
        ToggleUnderline(dlg);
        // Entry 12 is blue, 0x0000FF, as the check after a confirmation expects.
        Pick(dlg.colorList(), 12);
        Finish(dlg, how);
      });
      QVERIFY(!r.stuck);
      QCOMPARE(r.confirmed, confirmed);
      if (confirmed) {
        QCOMPARE(f.face, kSerif);
        QVERIFY(f.underline);
        QCOMPARE(f.color, QColor(0x0000FF));
      } else {
        QVERIFY(f == start);
      }
    }
  }

  // Colour and script come from their lists only when the user chose there
  // (or, for the script, chose another face).
  void colourAndScript_data() {
    QTest::addColumn<EditorFont>("start");
    QTest::addColumn<int>("colorPick");   // -1: untouched
    QTest::addColumn<int>("scriptPick");  // -1: untouched
    QTest::addColumn<QString>("otherFace");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("script");
    const QColor odd(0x123456);
    const int lacks = ScriptSansLacks();
    // With Any, the two rows built on a lacking script would test an unrestricted font instead, so
    // no rows are added in that case.
    QVERIFY(lacks != QFontDatabase::Any);
    const int any = QFontDatabase::Any;
    const int greek = QFontDatabase::Greek;
    const int cyrillic = QFontDatabase::Cyrillic;
    QTest::newRow("untouched colour outside the list is kept")
        << Font(kSans, 10, odd) << -1 << -1 << QString() << odd << any;
    // Entry 9 is 0xFF0000; it replaces 0x123456, which has no entry and would otherwise have been
    // kept.
    QTest::newRow("colour chosen") << Font(kSans, 10, odd) << 9 << -1 << QString() << QColor(0xFF0000) << any;
    QTest::newRow("other face keeps the colour") << Font(kSans, 10, odd) << -1 << -1 << kSerif << odd << any;
    QTest::newRow("shown script kept") << Font(kSans, 10, Qt::black, QFontDatabase::WritingSystem(greek)) << -1 << -1
                                       << QString() << QColor(Qt::black) << greek;
    QTest::newRow("script chosen") << Font(kSans, 10) << -1 << cyrillic << QString() << QColor(Qt::black) << cyrillic;
    QTest::newRow("script chosen back to any") << Font(kSans, 10, Qt::black, QFontDatabase::WritingSystem(greek)) << -1
                                               << any << QString() << QColor(Qt::black) << any;
    QTest::newRow("script the face lacks kept") << Font(kSans, 10, Qt::black, QFontDatabase::WritingSystem(lacks)) << -1
                                                << -1 << QString() << QColor(Qt::black) << lacks;
    // The start script has no entry while DejaVu Sans is shown. Picking DejaVu Serif makes the
    // list decide, and the list stands at Any, so the old script is given up.
    QTest::newRow("other face takes the list's script")
        << Font(kSans, 10, Qt::black, QFontDatabase::WritingSystem(lacks)) << -1 << -1 << kSerif << QColor(Qt::black)
        << any;
    QTest::newRow("other face with the shown script") << Font(kSans, 10, Qt::black, QFontDatabase::WritingSystem(greek))
                                                      << -1 << -1 << kSerif << QColor(Qt::black) << greek;
  }

  void colourAndScript() {
    QFETCH(EditorFont, start);
    QFETCH(int, colorPick);
    QFETCH(int, scriptPick);
    QFETCH(QString, otherFace);
    QFETCH(QColor, color);
    QFETCH(int, script);
    FontDialog dlg;
    QVERIFY(dlg.scriptList());
    EditorFont f = start;
    const Run r = RunWith(dlg, f, [&] {
      if (colorPick >= 0) Pick(dlg.colorList(), colorPick);
      // The test is for >= 0 because Any has the value 0 and is a real pick in the row that goes
      // back to it; only -1 means untouched.
      if (scriptPick >= 0) PickScript(dlg, QFontDatabase::WritingSystem(scriptPick));
      if (!otherFace.isEmpty()) PickFace(dlg, otherFace);
      Finish(dlg, End::OkButton);
    });
    QVERIFY(!r.stuck);
    QVERIFY(r.confirmed);
    QCOMPARE(f.face, otherFace.isEmpty() ? start.face : otherFace);
    QCOMPARE(f.color, color);
    QCOMPARE(int(f.writingSystem), script);
  }

  // The preview shows the text in the colour the list shows, from the start
  // and with every change, by mouse or key; a new showing starts over.
  void previewShowsTheColour_data() {
    QTest::addColumn<EditorFont>("start");
    QTest::addColumn<int>("colorPick");  // -1: untouched
    QTest::addColumn<bool>("keyDown");   // then Down in the list
    QTest::addColumn<QColor>("shown");
    const QColor odd(0x123456);
    QTest::newRow("colour from the list") << Font(kSans, 10, QColor(0xFF0000)) << -1 << false << QColor(0xFF0000);
    QTest::newRow("colour outside the list") << Font(kSans, 10, odd) << -1 << false << odd;
    QTest::newRow("colour picked") << Font(kSans, 10, odd) << 12 << false << QColor(0x0000FF);
    // Black is the first entry, so one step down lands on the second, 0x800000. In the next row
    // the step goes from entry 9 to entry 10, 0x00FF00.
    QTest::newRow("next colour by key") << Font(kSans, 10) << -1 << true << QColor(0x800000);
    QTest::newRow("picked, then by key") << Font(kSans, 10) << 9 << true << QColor(0x00FF00);
  }

  void previewShowsTheColour() {
    QFETCH(EditorFont, start);
    QFETCH(int, colorPick);
    QFETCH(bool, keyDown);
    QFETCH(QColor, shown);
    FontDialog dlg;
    QVERIFY(dlg.sample());
    // Reads the palette anew at each call, so the same lambda gives the colour before and after
    // the change.
    const auto sampleColor = [&] { return dlg.sample()->palette().color(QPalette::Text); };
    for (int round = 0; round < 2; ++round) {
      EditorFont f = start;
      QColor first, after;
      const Run r = RunWith(dlg, f, [&] {
        first = sampleColor();
        if (colorPick >= 0) Pick(dlg.colorList(), colorPick);
        if (keyDown) QTest::keyClick(dlg.colorList(), Qt::Key_Down);
        after = sampleColor();
        // Cancelled on purpose: the preview is under test here, and the next round must again open
        // with the start colour, not the one picked last.
        Finish(dlg, End::CancelButton);
      });
      QVERIFY(!r.stuck);
      QCOMPARE(first, start.color);
      QCOMPARE(after, shown);
    }
  }

  void boldAboveNormal_data() {
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("bold");
    QTest::newRow("thin") << int(QFont::Thin) << false;
    QTest::newRow("light") << int(QFont::Light) << false;
    QTest::newRow("normal") << int(QFont::Normal) << false;
    // The limit is strict: Normal itself, 400 in Qt 6, is not bold, while 401 already is.
    QTest::newRow("just above normal") << int(QFont::Normal) + 1 << true;
    QTest::newRow("medium") << int(QFont::Medium) << true;
    QTest::newRow("demibold") << int(QFont::DemiBold) << true;
    QTest::newRow("black") << int(QFont::Black) << true;
  }

  void boldAboveNormal() {
    QFETCH(int, weight);
    QFETCH(bool, bold);
    QFont chosen(kSans, 12);
    chosen.setWeight(QFont::Weight(weight));
    const EditorFont start = Font(kSerif, 9, QColor(0x123456), QFontDatabase::Greek);
    // The two empty optionals mean that neither colour nor script was chosen, so both come from
    // the start font, while size and weight come from the chosen one: 12 points, not 9.
    const EditorFont f = FontFromChoice(start, chosen, std::nullopt, std::nullopt);
    QCOMPARE(f.bold, bold);
    QCOMPARE(f.pointSize, 12);
    QCOMPARE(f.color, start.color);
    QCOMPARE(f.writingSystem, start.writingSystem);
  }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT lives in this source file.
QTEST_MAIN(FontDialogTest)
#include "FontDialog_test.moc"
