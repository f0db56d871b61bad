// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and saving a word list in the main window, offscreen: from
// OpenDocument until the text is in the editor, and the save of that text
// over an existing file (the rename road), and over a file with a second
// hard link (the in-place road, which first copies the old bytes).
//
//   documents_bench FILE RUNS OPEN_LIMIT_MS [SAVE_LIMIT_MS [RSS_FACTOR]]
//
// With RSS_FACTOR the process's peak resident size must stay within that
// many times the file's size.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Editor.h"
#include "app/EditorFile.h"
#include "app/MainWindow.h"
#include "bench/app/Measure.h"
#include "tests/app/WindowParts.h"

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
  std::vector<double> opens, saves, inPlaceSaves;
  const QString saved = QDir(out.path()).filePath(QStringLiteral("saved.txt"));
  const QString linked = QDir(out.path()).filePath(QStringLiteral("linked.txt"));
  if (saveLimit > 0) {
    QFile(saved).open(QIODevice::WriteOnly);
    QFile(linked).open(QIODevice::WriteOnly);
    if (::link(QFile::encodeName(linked).constData(), QFile::encodeName(linked + QStringLiteral("2")).constData()) !=
        0) {
      std::fprintf(stderr, "documents_bench: no hard link in %s\n", qPrintable(out.path()));
      return 1;
    }
  }
  for (int i = 0; i < runs; ++i) {
    form.newDocument();  // an empty editor, so that every open replaces the text
    auto start = std::chrono::steady_clock::now();
    form.openDocument(file);
    opens.push_back(Millis(std::chrono::steady_clock::now() - start));
    if (form.editor()->isEmpty() || !NamesAFile(form)) {
      std::fprintf(stderr, "documents_bench: %s did not open\n", argv[1]);
      return 1;
    }
  }
  const double open = Median(opens);
  const double peak = PeakRssMiB();  // of the opens; the saves follow
  const int saveRuns = std::max(runs, 3);
  for (int i = 0; saveLimit > 0 && i < saveRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    form.editorFile().save(saved.toStdU16String());
    saves.push_back(Millis(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    form.editorFile().save(linked.toStdU16String());
    inPlaceSaves.push_back(Millis(std::chrono::steady_clock::now() - start));
  }
  // The peer: the same bytes written over a file and fsynced, as a plain truncate-and-write does.
  std::vector<double> plainWrites;
  if (saveLimit > 0) {
    std::ifstream in(QFile::encodeName(saved).constData(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const QByteArray peer = QFile::encodeName(QDir(out.path()).filePath(QStringLiteral("peer.txt")));
    for (int i = 0; i < saveRuns; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const int fd = ::open(peer.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const bool written =
          fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      if (!written) {
        std::fprintf(stderr, "documents_bench: the plain write failed\n");
        return 1;
      }
      plainWrites.push_back(Millis(std::chrono::steady_clock::now() - start));
    }
  }
  std::printf("open %s (%.1f MiB, %d lines): %.1f ms (median of %d; limit %.0f ms)\n",
              qPrintable(QFileInfo(file).fileName()), fileMiB, form.editor()->lineCountForSort(), open, runs,
              openLimit);
  bool ok = open <= openLimit;
  if (saveLimit > 0) {
    const double save = Median(saves);
    const double inPlace = Median(inPlaceSaves);
    std::printf("save it over the file: %.1f ms (median of %d; limit %.0f ms)\n", save, saveRuns, saveLimit);
    const double plain = Median(plainWrites);
    std::printf("save it in place (a hard-linked file): %.1f ms = %.2f x the save over the file\n", inPlace,
                inPlace / save);
    std::printf("peer, the same bytes written and fsynced: %.1f ms; save over the file %.2f x, in place %.2f x\n",
                plain, save / plain, inPlace / plain);
    ok = ok && save <= saveLimit;
  }
  std::printf("peak RSS %.0f MiB (%.0f MiB before the first open) = %.1f x the file", peak, baseMiB, peak / fileMiB);
  if (rssFactor > 0) {
    std::printf(" (limit %.0f x)", rssFactor);
    ok = ok && peak <= rssFactor * fileMiB;
  }
  std::printf("\n");
  if (saveLimit > 0) std::printf("peak RSS with the saves %.0f MiB\n", PeakRssMiB());
  return ok ? 0 : 1;
}
