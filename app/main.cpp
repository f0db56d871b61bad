// Kelvaro: a word-list editor.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <clocale>
#include <exception>

#include "app/Application.h"
#include "app/SaveQuestion.h"
#include "app/MainWindow.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Application app(argc, argv);
  InstallQtTranslations(QLocale::system());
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
    Application::showException(QString::fromUtf8(e.what()));
    return 1;
  }
}
