/*
 * Checks that Memo keeps a lone low surrogate.
 */
#include <QtTest>

#include "app/Memo.h"

class MemoTest : public QObject {
  Q_OBJECT

 private slots:
  void roundTrip();
};

// The literal is split because "b" would extend the hex escape.
void MemoTest::roundTrip() {
  Memo memo;
  memo.setWholeText(u"a\xDCE4" u"b");
  QVERIFY(memo.wholeText() == u"a\xDCE4" u"b");
}

QTEST_MAIN(MemoTest)
#include "Memo_test.moc"
