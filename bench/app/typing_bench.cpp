// SPDX-License-Identifier: GPL-3.0-or-later
// One key in the main window of a big list, at the top and at the end: an
// arrow key and a typed character, each with the painting it causes. The
// end must cost no more than RATIO times the top.
//
//   typing_bench FILE KEYS [RATIO]    (FILE: one word a line)

#include <QApplication>
#include <QString>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Editor.h"
#include "app/MainWindow.h"
#include "bench/app/Measure.h"

using bench::Median;
using bench::Millis;

namespace {

// One key with everything it sets off: the key's events, then the paint.
double Key(QWidget* target, Qt::Key key, char text = 0) {
  const auto start = std::chrono::steady_clock::now();
  if (text)
    QTest::keyClick(target, text);
  else
    QTest::keyClick(target, key);
  QApplication::processEvents();
  return Millis(std::chrono::steady_clock::now() - start);
}

struct Place {
  double arrow;
  double typed;
};

// Alternates down and up, and types then deletes, so the caret stays put.
Place Measure(MainWindow& form, int keys) {
  std::vector<double> arrows, typed;
  Editor* editor = form.editor();
  for (int i = 0; i < keys; ++i) {
    arrows.push_back(Key(editor, i % 2 ? Qt::Key_Down : Qt::Key_Up));
    typed.push_back(Key(editor, Qt::Key_X, 'x'));
    Key(editor, Qt::Key_Backspace);
  }
  return {Median(arrows), Median(typed)};
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // figures with a decimal point
  if (argc < 3) {
    std::fprintf(stderr, "usage: typing_bench FILE KEYS [RATIO]\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int keys = std::max(1, std::atoi(argv[2]));
  const double ratio = argc > 3 ? std::atof(argv[3]) : 0;

  MainWindow form;
  form.show();
  form.openDocument(file);
  if (form.editor()->isEmpty()) {
    std::fprintf(stderr, "typing_bench: %s did not open\n", argv[1]);
    return 1;
  }
  form.activateWindow();
  form.editor()->setFocus();
  QApplication::processEvents();

  QTest::keyClick(form.editor(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(form.editor(), Qt::Key_Down);
  QApplication::processEvents();
  const Place top = Measure(form, keys);
  QTest::keyClick(form.editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(form.editor(), Qt::Key_Up);
  QApplication::processEvents();
  const Place end = Measure(form, keys);

  const double arrowRatio = end.arrow / top.arrow, typedRatio = end.typed / top.typed;
  std::printf(
      "%d lines, median of %d keys: arrow %.3f ms at the top, %.3f ms at the end (%.2fx); "
      "typed character %.3f ms at the top, %.3f ms at the end (%.2fx); limit %.1fx\n",
      form.editor()->lineCountForSort(), keys, top.arrow, end.arrow, arrowRatio, top.typed, end.typed, typedRatio,
      ratio);
  return ratio > 0 && (arrowRatio > ratio || typedRatio > ratio) ? 1 : 0;
}
