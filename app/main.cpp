// SPDX-License-Identifier: GPL-3.0-or-later
// Kelvaro: a word-list editor.

#include <QString>
#include <QStringList>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SaveQuestion.h"

namespace {

constexpr const char* kHelp =
    "Usage: kelvaro [FILE]\n"
    "Edits a word list: one entry a line. F5 sorts the lines ascending and F6\n"
    "descending, by the rules of the locale without regard to case, dropping\n"
    "every line that is an exact copy of its neighbour.\n"
    "\n"
    "Opens FILE at start when it is the only argument and names an existing file.\n"
    "Qt's standard options, such as -platform NAME, are accepted before it.\n"
    "\n"
    "      --help       show this help and exit\n"
    "      --version    show the version and the licence and exit\n";

// clang-format off
constexpr const char* kVersion =
    "kelvaro " KELVARO_VERSION "\n"
    "Copyright 2026 Kelvaro developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
// clang-format on

// --help or --version anywhere before "--": the text to print, else null.
// Answered before Qt starts, so that no display is needed.
const char* InformationAsked(int argc, char** argv) {
  const char* text = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") return kHelp;
    if (arg == "--version") text = kVersion;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (const char* text = InformationAsked(argc, argv)) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "kelvaro: standard output: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }

  Application app(argc, argv);
  InstallQtTranslations();
  // argv has lost Qt's own options by now.
  const QStringList arguments = ProgramArguments(argc, argv);

  try {
    MainWindow window(arguments);
    SaveQuestion question(&window);  // hidden until asked
    window.setSaveQuestion(&question);
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    // The window could not be made (no timer): say so and end.
    Application::showException(Application::messageOf(e));
    return 1;
  }
}
