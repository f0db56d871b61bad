// SPDX-License-Identifier: GPL-3.0-or-later
// Big files in the main window: open, F5, save, each with its time and the
// peak memory of the process during it.
//
//   open_big LABEL FILE OUT [LABEL FILE OUT ...]
//
// Prints one line per step and LABEL; OUT receives the sorted list. Exits
// with 1 when a step fails.

#include <QAction>
#include <QApplication>
#include <QString>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

#include "app/Editor.h"
#include "app/EditorFile.h"
#include "app/MainWindow.h"
#include "tests/app/WindowParts.h"

namespace {

// Starts a new peak: the kernel forgets the high-water mark of the resident set.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The high-water mark of the resident set, in MB.
double PeakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

bool Step(const char* label, const char* what, const std::function<void()>& run) {
  ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  try {
    run();
  } catch (const std::exception& e) {
    std::printf("app-robust: %-12s %-5s failed: %s\n", label, what, e.what());
    return false;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("app-robust: %-12s %-5s %7.2f s %8.0f MB peak\n", label, what, seconds, PeakMb());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // figures with a decimal point
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: open_big LABEL FILE OUT [LABEL FILE OUT ...]\n");
    return 2;
  }
  bool ok = true;
  for (int i = 1; i + 2 < argc; i += 3) {
    const char* label = argv[i];
    const QString in = QString::fromLocal8Bit(argv[i + 1]);
    const std::u16string out = QString::fromLocal8Bit(argv[i + 2]).toStdU16String();
    MainWindow form;
    form.show();
    QApplication::processEvents();
    ok = Step(label, "open", [&] { form.openDocument(in); }) && ok;
    // The handler itself, so that an error reaches us rather than an error box.
    if (Part<QAction>(form, "sortAscendingAction")->isEnabled())
      ok = Step(label, "F5", [&] { form.sortAscending(); }) && ok;
    else
      std::printf("app-robust: %-12s F5    disabled (a single line)\n", label);
    ok = Step(label, "save", [&] { form.editorFile().save(out); }) && ok;
  }
  return ok ? 0 : 1;
}
