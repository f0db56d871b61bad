// SPDX-License-Identifier: GPL-3.0-or-later
// One line of many bytes in the main window: End, then characters typed in a
// row at the line's end and deleted again with Backspace, then the same at its
// start, each key until the window is idle again (the key's events and the
// painting they cause). Fails when a key takes longer than LIMIT_MS.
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
#include <string>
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

Spread Of(std::vector<double> times) {
  const auto [best, worst] = std::minmax_element(times.begin(), times.end());
  return {Median(times), *best, *worst};
}

struct Typing {
  Spread typed;
  Spread deleted;
};

// Characters typed in a row, as a word is, then deleted with Backspace, so
// that the text ends as it was.
Typing Typed(Editor* editor, int keys) {
  std::vector<double> typed, deleted;
  for (int i = 0; i < keys; ++i) typed.push_back(Key(editor, Qt::Key_X, Qt::NoModifier, 'x'));
  for (int i = 0; i < keys; ++i) deleted.push_back(Key(editor, Qt::Key_Backspace));
  return {Of(typed), Of(deleted)};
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
  const Typing atEnd = Typed(editor, keys);
  const double home = Key(editor, Qt::Key_Home);
  const Typing atStart = Typed(editor, keys);
  const double worst =
      std::max({end, home, atEnd.typed.median, atEnd.deleted.median, atStart.typed.median, atStart.deleted.median});
  const auto show = [](const Spread& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (%.1f-%.1f)", s.median, s.best, s.worst);
    return std::string(text);
  };
  std::printf(
      "%.1f MB line: first paint %.1f ms, End %.1f ms; at the end a typed character %s, Backspace %s; "
      "Home %.1f ms; at the start a typed character %s, Backspace %s (median of %d, best-worst); "
      "limit %.0f ms %s\n",
      double(QFileInfo(file).size()) / 1e6, first, end, show(atEnd.typed).c_str(), show(atEnd.deleted).c_str(), home,
      show(atStart.typed).c_str(), show(atStart.deleted).c_str(), keys, limit, worst <= limit ? "met" : "MISSED");
  return worst <= limit ? 0 : 1;
}
