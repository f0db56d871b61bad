// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: named "Kelvaro", and the one place where an error
// that escapes a command, the timer or any other event ends up. It is shown
// in an error box and the event loop goes on.
//
//   Application app(argc, argv);   // argc/argv lose Qt's own options
//   Application::showException("Stream write error");  // box: "Stream write error."

#include <QApplication>
#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

#include <exception>
#include <utility>

// Registers the compiled-in pictures; a static library's resources are not
// registered by themselves. Safe to call more than once.
void InitResources();

// Qt's own dialog texts in German, whatever the locale, as the rest of the
// window is. Key names stay untranslated, so that shortcuts read "Ctrl+N"
// everywhere. The installed translator (owned by the application), or null
// when Qt's German translation is not installed.
QTranslator* InstallQtTranslations();

// The application's id: the name of its desktop file and of its icon.
inline constexpr const char* kApplicationId = "io.github.kelvaro.Kelvaro";

// The program's arguments (argv after Qt has taken its own options) as file
// names: a byte that is not UTF-8 survives as U+DC00 + byte.
QStringList ProgramArguments(int argc, char** argv);

class Application : public QApplication {
  Q_OBJECT

 public:
  // Also keeps Qt from writing settings of its own (the file dialogs'
  // history): the program leaves nothing behind in the user's home.
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The error box: critical icon, captioned with the application name.
  static void showException(const QString& message);
  // The text the box shows: a full stop is added when the message's last
  // character sorts after "." in the user's collation.
  static QString errorBoxText(const QString& message);
  // What the box says for an error: its message, and for a lack of memory
  // the system's words for it, as kelvaro-sort says it.
  static QString messageOf(const std::exception& error);

  // Runs fn and shows what it throws, so that an error never unwinds through
  // Qt's own frames on its way to notify().
  template <typename Fn>
  static void guarded(Fn&& fn) {
    try {
      std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
      showException(messageOf(e));
    }
  }
};
