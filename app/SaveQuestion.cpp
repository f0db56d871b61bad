// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SaveQuestion.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// A bitmap drawn "transparent": its bottom-left pixel's colour is see-through.
QPixmap TransparentPicture(const QString& resource) {
  QImage image(resource);
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
  }
  return QPixmap::fromImage(image);
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int x, int answer) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(x, 80, 75, 25);
  // No default button: Enter presses whichever button has the focus.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button, &QPushButton::clicked, parent,
                   [parent, answer] { static_cast<QDialog*>(parent)->done(answer); });
  return button;
}

}  // namespace

SaveQuestion::SaveQuestion(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("saveQuestion"));
  setWindowTitle(QStringLiteral("Datei wurde verändert"));
  setFixedSize(290, 113);
  setSizeGripEnabled(false);
  QFont dialogFont(QStringLiteral("DejaVu Sans"));
  dialogFont.setPixelSize(11);
  setFont(dialogFont);

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("picture"));
  picture_->setGeometry(12, 16, 32, 32);
  picture_->setPixmap(TransparentPicture(QStringLiteral(":/confirm.bmp")));

  questionLabel_ = new QLabel(QStringLiteral("Möchten Sie die Änderungen speichern?"), this);
  questionLabel_->setObjectName(QStringLiteral("questionLabel"));
  // Wide enough for the text in the substitute face; wraps rather than clips.
  questionLabel_->setGeometry(64, 16, width() - 64 - 4, 48);
  questionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  questionLabel_->setWordWrap(true);

  // Created in tab order.
  yesButton_ = MakeButton(this, QStringLiteral("&Ja"), 24, int(Answer::Yes));
  yesButton_->setObjectName(QStringLiteral("yesButton"));
  noButton_ = MakeButton(this, QStringLiteral("&Nein"), 108, int(Answer::No));
  noButton_->setObjectName(QStringLiteral("noButton"));
  cancelButton_ = MakeButton(this, QStringLiteral("Abbrechen"), 192, int(Answer::Cancel));
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  lastFocus_ = yesButton_;
}

void SaveQuestion::placeFirstTime(QWidget* over) {
  QRect area;
  if (over) {
    area = over->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  const int x = area.x() + (area.width() - width()) / 2;
  const int y = area.y() + (area.height() - height()) / 2;
  move(std::max(0, x), std::max(0, y));
}

SaveQuestion::Answer SaveQuestion::ask(QWidget* over) {
  if (shownBefore_) {
    move(lastPos_);
  } else {
    placeFirstTime(over ? over : parentWidget());
  }
  lastFocus_->setFocus(Qt::OtherFocusReason);
  switch (exec()) {
    case int(Answer::Yes): return Answer::Yes;
    case int(Answer::No): return Answer::No;
    default: return Answer::Cancel;
  }
}

void SaveQuestion::done(int result) {
  shownBefore_ = true;
  lastPos_ = pos();
  if (auto* button = qobject_cast<QPushButton*>(focusWidget());
      button == yesButton_ || button == noButton_ || button == cancelButton_)
    lastFocus_ = button;
  QDialog::done(result);
}

void SaveQuestion::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Enter presses the focused button, so its focus frame must show every
  // time, however the question came up. Qt's styles draw it only once the
  // keyboard has moved the focus in a window, and forget that at each showing.
  setAttribute(Qt::WA_KeyboardFocusChange);
}

// Esc, the close box and Alt+F4 all end up here.
void SaveQuestion::reject() { done(int(Answer::Cancel)); }

void SaveQuestion::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier) {
    QPushButton* target = nullptr;
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: target = qobject_cast<QPushButton*>(focusWidget()); break;
      // Access keys work without Alt as well, as in any dialog of buttons.
      case Qt::Key_J: target = yesButton_; break;
      case Qt::Key_N: target = noButton_; break;
      default: break;
    }
    if (target) {
      target->setFocus(Qt::ShortcutFocusReason);
      target->click();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}
