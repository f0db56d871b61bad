// SPDX-License-Identifier: GPL-3.0-or-later
// F5 in the main window: from the command to the new text in the editor,
// beside the sort of the same text alone.
//
//   app_bench FILE RUNS [LIMIT_MS]    (FILE: UTF-8, one word a line)
//
// Prints whether the median met the limit; exits with 1 only on a failure.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QString>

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
#include "lines/SortText.h"
#include "tests/app/WindowParts.h"

using bench::Median;
using bench::Millis;

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // figures with a decimal point
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_bench FILE RUNS [LIMIT_MS]\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "app_bench: cannot read %s\n", argv[1]);
    return 2;
  }
  QString words = QString::fromUtf8(file.readAll());
  words.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  const std::u16string text = words.toStdU16String();
  const int runs = std::max(1, std::atoi(argv[2]));
  const double limit = argc > 3 ? std::atof(argv[3]) : 0;

  MainWindow form;
  form.show();
  form.showEditor();
  std::vector<double> command, alone;
  for (int i = 0; i < runs; ++i) {
    form.editor()->setWholeText(text);
    Part<QAction>(form, "sortAscendingAction")->setEnabled(true);
    auto start = std::chrono::steady_clock::now();
    Part<QAction>(form, "sortAscendingAction")->trigger();
    command.push_back(Millis(std::chrono::steady_clock::now() - start));
    if (form.editor()->wholeText() == text) {
      std::fprintf(stderr, "app_bench: F5 left the text as it was\n");
      return 1;
    }
    start = std::chrono::steady_clock::now();
    const std::u16string sorted = kelvaro::SortText(text, {.order = kelvaro::SortOrder::Ascending});
    alone.push_back(Millis(std::chrono::steady_clock::now() - start));
  }
  const double f5 = Median(command);
  std::printf("F5 in the editor, %zu lines: %.1f ms (median of %d; target <= %.0f ms) %s; SortText alone: %.1f ms\n",
              static_cast<std::size_t>(words.count(u'\n')), f5, runs, limit,
              limit <= 0    ? ""
              : f5 <= limit ? "met"
                            : "MISSED",
              Median(alone));
  return 0;
}
