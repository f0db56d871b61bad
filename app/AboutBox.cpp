// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutBox.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

// Builds a fixed-size dialog without a layout: the constructor places each child by hand, then
// centres the box on the owner's screen, or on the primary one without an owner. OK ends it
// through done(), while keyPressEvent filters the keys that QDialog would otherwise act on.
AboutBox::AboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(QStringLiteral("kelvaro"));
  setFixedSize(264, 106);
  // Set before the labels exist, as their sizes below are measured once, in the font they inherit.
  setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);

  versionLabel_ = new QLabel(QStringLiteral("Version 1.0 / 2004"), this);
  versionLabel_->setObjectName(QStringLiteral("versionLabel"));
  versionLabel_->move(8, 12);
  versionLabel_->adjustSize();

  termsLabel_ =
      new QLabel(QStringLiteral("Freie Software unter der GPL, Version 3 oder neuer; ohne jede Gewähr."), this);
  termsLabel_->setObjectName(QStringLiteral("termsLabel"));
  // Two lines above the button, within the box's fixed width.
  termsLabel_->setWordWrap(true);
  termsLabel_->move(8, 36);
  termsLabel_->setFixedWidth(width() - 16);
  // Measured after wrapping is on; from y = 36, more than 32 pixels would run into the button at
  // 68.
  termsLabel_->setFixedHeight(termsLabel_->heightForWidth(width() - 16));

  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setObjectName(QStringLiteral("okButton"));
  // Nearly centred: 93 pixels remain on the left, 264 - 93 - 75 = 96 on the right.
  okButton_->setGeometry(93, 68, 75, 25);
  okButton_->setDefault(true);
  okButton_->setFocus();
  connect(okButton_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  // Centred on the screen, not on the owner.
  if (const QScreen* s = owner ? owner->screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
  // QDialog would call reject() here; accepting the event also keeps it from reaching the parent.
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  // Enter must get through, since QDialog turns it into a click on the default button.
  QDialog::keyPressEvent(event);
}
