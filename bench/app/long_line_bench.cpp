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

// A typed character and its deletion, so that the text stays as it was.
double Typed(Editor* editor, int keys) {
  std::vector<double> typed;
  for (int i = 0; i < keys; ++i) {
    typed.push_back(Key(editor, Qt::Key_X, Qt::NoModifier, 'x'));
    Key(editor, Qt::Key_Backspace);
  }
  return Median(typed);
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
  const double typedEnd = Typed(editor, keys);
  const double home = Key(editor, Qt::Key_Home);
  const double typedStart = Typed(editor, keys);
  const double worst = std::max({end, typedEnd, home, typedStart});
  std::printf(
      "%.1f MB line: first paint %.1f ms, End %.1f ms, typed character at the end %.1f ms, Home %.1f ms, "
      "typed character at the start %.1f ms (median of %d); limit %.0f ms %s\n",
      double(QFileInfo(file).size()) / 1e6, first, end, typedEnd, home, typedStart, keys, limit,
      worst <= limit ? "met" : "MISSED");
  return worst <= limit ? 0 : 1;
}
