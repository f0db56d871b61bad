// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the window tests that drive modal dialogs for real: a driver
// that acts on each dialog as it is shown, file helpers, and a drop on the
// editor.
//
//   DialogDriver driver;
//   driver.then("SaveQuestion", [](QDialog* d) { d->reject(); });
//   Part<QAction>(form, "newAction")->trigger();      // the question comes up and is rejected
//   QVERIFY(driver.finished());

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>

#include "app/Editor.h"

namespace apptest {

// Qt's file dialog keeps its history, last folder and columns in the user's
// settings. For the life of this object they are fresh ones of its own, so
// that no earlier run (or test) and no other user decides what the dialogs
// show, and nothing is left behind; then the ones before come back.
class PrivateSettings {
 public:
  PrivateSettings() : before_(current()) { use(folder_.path()); }
  ~PrivateSettings() { use(before_); }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

 private:
  static QString& current() {
    static QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return path;
  }
  static void use(const QString& path) {
    current() = path;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, path);
  }

  QTemporaryDir folder_;
  QString before_;
};

inline QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// Acts on each modal dialog as it is shown, one step per showing, and
// records what came up. A dialog with no step for it is rejected, and one
// left open by a step that went wrong is rejected after a while.
class DialogDriver : public QObject {
 public:
  using Act = std::function<void(QDialog*)>;

  DialogDriver() {
    qApp->installEventFilter(this);
    // A dialog left open by a step that went wrong must not hang the test.
    watchdog_.setInterval(500);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || quiet_.elapsed() < 5000) return;
      seen << QStringLiteral("%1 (left open)").arg(QString::fromLatin1(modal->metaObject()->className()));
      quiet_.restart();
      if (auto* d = qobject_cast<QDialog*>(modal))
        d->reject();
      else
        modal->close();
    });
    watchdog_.start();
    quiet_.start();
  }
  ~DialogDriver() override { qApp->removeEventFilter(this); }

  void then(const char* kind, Act act) { steps_.push_back({QString::fromLatin1(kind), std::move(act)}); }
  bool finished() const { return steps_.empty(); }
  QString log() const { return seen.join(u','); }

  QStringList seen;      // class names, in the order shown
  QStringList messages;  // texts of message boxes

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
      QPointer<QDialog> d(dialog);
      QTimer::singleShot(0, this, [this, d] {
        if (d && d->isVisible()) act(d);
      });
    }
    return false;
  }

 private:
  void act(QDialog* d) {
    quiet_.restart();
    const QString kind = QString::fromLatin1(d->metaObject()->className());
    seen << kind;
    if (auto* box = qobject_cast<QMessageBox*>(d)) messages << box->text();
    if (steps_.empty() || steps_.front().kind != kind) {
      seen.back() += QStringLiteral(" (unexpected)");
      d->reject();
      return;
    }
    Act step = std::move(steps_.front().act);
    steps_.pop_front();
    step(d);
  }

  struct Step {
    QString kind;
    Act act;
  };
  std::deque<Step> steps_;
  QTimer watchdog_;
  QElapsedTimer quiet_;
};

// Drops urls on the editor; gives the action the editor answered, when it
// accepted both the enter and the drop.
inline Qt::DropAction DropUrls(Editor* editor, const QList<QUrl>& urls, Qt::DropActions offered = Qt::CopyAction) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPoint at(5, 5);
  // Shift asks the source to propose a move where it offers one.
  const Qt::KeyboardModifiers keys = offered & Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
  QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, keys);
  QApplication::sendEvent(editor->viewport(), &enter);
  QDropEvent drop(at, offered, &mime, Qt::LeftButton, keys);
  QApplication::sendEvent(editor->viewport(), &drop);
  if (!enter.isAccepted() || !drop.isAccepted() || enter.dropAction() != drop.dropAction()) return Qt::IgnoreAction;
  return drop.dropAction();
}

}  // namespace apptest
