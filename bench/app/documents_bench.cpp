// Opening and saving a word list in the main window, offscreen: from
// OpenDocument until the text is in the editor, and the save of that text.
//
//   documents_bench FILE RUNS OPEN_LIMIT_MS [SAVE_LIMIT_MS [RSS_FACTOR]]
//
// With RSS_FACTOR the process's peak resident size must stay within that
// many times the file's size.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/MainWindow.h"
#include "app/Editor.h"
#include "app/EditorFile.h"
#include "tests/app/WindowParts.h"
#include "bench/app/Measure.h"

using bench::Median;
using bench::Millis;
using bench::PeakRssMiB;

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // figures with a decimal point
  if (argc < 4) {
    std::fprintf(stderr, "usage: documents_bench FILE RUNS OPEN_LIMIT_MS [SAVE_LIMIT_MS [RSS_FACTOR]]\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int runs = std::max(1, std::atoi(argv[2]));
  const double openLimit = std::atof(argv[3]);
  const double saveLimit = argc > 4 ? std::atof(argv[4]) : 0;
  const double rssFactor = argc > 5 ? std::atof(argv[5]) : 0;
  const double fileMiB = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
  QTemporaryDir out;

  MainWindow form;
  form.show();
  form.showEditor();
  app.processEvents();
  const double baseMiB = PeakRssMiB();
  std::vector<double> opens, saves;
  for (int i = 0; i < runs; ++i) {
    form.newDocument();  // an empty editor, so that every open replaces the text
    auto start = std::chrono::steady_clock::now();
    form.openDocument(file);
    opens.push_back(Millis(std::chrono::steady_clock::now() - start));
    if (form.editor()->isEmpty() || !NamesAFile(form)) {
      std::fprintf(stderr, "documents_bench: %s did not open\n", argv[1]);
      return 1;
    }
    if (saveLimit > 0) {
      start = std::chrono::steady_clock::now();
      form.editorFile().save(QDir(out.path()).filePath(QStringLiteral("saved.txt")).toStdU16String());
      saves.push_back(Millis(std::chrono::steady_clock::now() - start));
    }
  }
  const double open = Median(opens);
  const double peak = PeakRssMiB();
  std::printf("open %s (%.1f MiB, %d lines): %.1f ms (median of %d; limit %.0f ms)\n",
              qPrintable(QFileInfo(file).fileName()), fileMiB, form.editor()->lineCountForSort(), open, runs,
              openLimit);
  bool ok = open <= openLimit;
  if (saveLimit > 0) {
    const double save = Median(saves);
    std::printf("save it: %.1f ms (median of %d; limit %.0f ms)\n", save, runs, saveLimit);
    ok = ok && save <= saveLimit;
  }
  std::printf("peak RSS %.0f MiB (%.0f MiB before the first open) = %.1f x the file", peak, baseMiB,
              peak / fileMiB);
  if (rssFactor > 0) {
    std::printf(" (limit %.0f x)", rssFactor);
    ok = ok && peak <= rssFactor * fileMiB;
  }
  std::printf("\n");
  return ok ? 0 : 1;
}
