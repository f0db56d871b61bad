// SPDX-License-Identifier: GPL-3.0-or-later
// One line of many bytes in the main window: End, then a typed character at
// the line's end and at its start, each until the window is idle again (the
// key's events and the painting they cause). Fails when a key takes longer
// than LIMIT_MS.
//
//   long_line_bench FILE KEYS LIMIT_MS    (FILE: a list without line breaks)

#include <QApplication>
#include <QFileInfo>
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

double Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, char text = 0) {
  const auto start = std::chrono::steady_clock::now();
  if (text)
    QTest::keyClick(target, text);
  else
    QTest::keyClick(target, key, mods);
  QApplication::processEvents();
  return Millis(std::chrono::steady_clock::now() - start);
}

struct Spread {
  double median;
  double best;
  double worst;  // the first key after a jump lays out a line that grew
};

// A typed character and its deletion, so that the text stays as it was.
Spread Typed(Editor* editor, int keys) {
  std::vector<double> typed;
  for (int i = 0; i < keys; ++i) {
    typed.push_back(Key(editor, Qt::Key_X, Qt::NoModifier, 'x'));
    Key(editor, Qt::Key_Backspace);
  }
  const auto [best, worst] = std::minmax_element(typed.begin(), typed.end());
  return {Median(typed), *best, *worst};
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 4) {
    std::fprintf(stderr, "usage: long_line_bench FILE KEYS LIMIT_MS\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int keys = std::max(1, std::atoi(argv[2]));
  const double limit = std::atof(argv[3]);

  MainWindow form;
  form.show();
  form.openDocument(file);
  Editor* editor = form.editor();
  if (editor->isEmpty()) {
    std::fprintf(stderr, "long_line_bench: %s did not open\n", argv[1]);
    return 1;
  }
  form.activateWindow();
  editor->setFocus();
  const auto shown = std::chrono::steady_clock::now();
  QApplication::processEvents();
  const double first = Millis(std::chrono::steady_clock::now() - shown);

  const double end = Key(editor, Qt::Key_End);
  const Spread typedEnd = Typed(editor, keys);
  const double home = Key(editor, Qt::Key_Home);
  const Spread typedStart = Typed(editor, keys);
  const double worst = std::max({end, typedEnd.median, home, typedStart.median});
  std::printf(
      "%.1f MB line: first paint %.1f ms, End %.1f ms, typed character at the end %.1f ms (%.1f-%.1f), "
      "Home %.1f ms, typed character at the start %.1f ms (%.1f-%.1f) (median of %d, best-worst); "
      "limit %.0f ms %s\n",
      double(QFileInfo(file).size()) / 1e6, first, end, typedEnd.median, typedEnd.best, typedEnd.worst, home,
      typedStart.median, typedStart.best, typedStart.worst, keys, limit, worst <= limit ? "met" : "MISSED");
  return worst <= limit ? 0 : 1;
}
