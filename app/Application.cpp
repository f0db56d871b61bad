// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include <QBitmap>
#include <QCollator>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QTranslator>

#include <cerrno>
#include <new>
#include <string_view>

#include "base/SystemError.h"
#include "textfile/TextFileIo.h"

namespace {

// Qt's translations without the names of keys ("Strg" for "Ctrl").
class QtTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    if (context && std::string_view(context) == "QShortcut") return {};
    return QTranslator::translate(context, sourceText, disambiguation, n);
  }
};

// A bitmap's bottom-left colour is its see-through colour.
QPixmap IconPicture(const QString& resource) {
  QPixmap picture(resource);
  if (picture.isNull()) return picture;
  const QImage image = picture.toImage();
  picture.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
  return picture;
}

}  // namespace

QTranslator* InstallQtTranslations() {
  auto* translator = new QtTranslator(QCoreApplication::instance());
  const QLocale locale(QLocale::German, QLocale::Germany);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

QStringList ProgramArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromStdU16String(kelvaro::FileNameFromBytes(argv[i]));
  return arguments;
}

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
  // Lets a desktop match the window to its menu entry (the Wayland app id);
  // on X11 the window's class is the application name, "Kelvaro".
  setDesktopFileName(QString::fromLatin1(kApplicationId));
  // The installed icon where the theme has it, else the compiled-in one.
  QIcon builtIn;
  builtIn.addPixmap(IconPicture(QStringLiteral(":/mainicon32.bmp")));
  builtIn.addPixmap(IconPicture(QStringLiteral(":/mainicon16.bmp")));
  setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationId), builtIn));
  // Qt's file dialogs keep the folders visited in a settings file of their
  // own. Here that file would lie in a folder that cannot exist, so it is
  // neither read nor written.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    showException(messageOf(e));
    return true;
  }
}

QString Application::messageOf(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return QString::fromLocal8Bit(kelvaro::SystemErrorText(ENOMEM));
  return QString::fromUtf8(error.what());
}

QString Application::errorBoxText(const QString& message) {
  if (message.isEmpty()) return message;
  // The last character, a whole surrogate pair when it is one.
  qsizetype n = 1;
  if (message.size() >= 2 && message.back().isLowSurrogate() && message.at(message.size() - 2).isHighSurrogate()) n = 2;
  QCollator collator{QLocale::system().collation()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  if (collator.compare(message.right(n), QStringLiteral(".")) > 0) return message + QLatin1Char('.');
  return message;
}

void Application::showException(const QString& message) {
  QMessageBox box(QMessageBox::Critical, applicationName(), errorBoxText(message), QMessageBox::Ok, activeWindow());
  box.setTextFormat(Qt::PlainText);  // messages carry file names, never markup
  box.exec();
}
