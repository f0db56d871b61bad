#include "app/Application.h"

#include <QCollator>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>

void InitResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)done;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  InitResources();
  // The name only; a display name would be appended to every window title.
  setApplicationName(QStringLiteral("Kelvaro"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/mainicon32.bmp"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/mainicon16.bmp"), QSize(16, 16));
  setWindowIcon(icon);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromUtf8(e.what()));
    return true;
  }
}

QString Application::ErrorBoxText(const QString& message) {
  if (message.isEmpty()) return message;
  // The last character, a whole surrogate pair when it is one.
  qsizetype n = 1;
  if (message.size() >= 2 && message.back().isLowSurrogate() &&
      message.at(message.size() - 2).isHighSurrogate())
    n = 2;
  QCollator collator{QLocale::system().collation()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  if (collator.compare(message.right(n), QStringLiteral(".")) > 0)
    return message + QLatin1Char('.');
  return message;
}

void Application::ShowException(const QString& message) {
  QMessageBox::critical(activeWindow(), applicationName(), ErrorBoxText(message));
}
