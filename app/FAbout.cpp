#include "app/FAbout.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

TAboutForm::TAboutForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("kelvaro"));
  setFixedSize(264, 106);
  setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);

  Label1 = new QLabel(QStringLiteral("Version 1.0 / 2004"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(8, 12);
  Label1->adjustSize();

  Label2 = new QLabel(QStringLiteral("Frei verwendbar, ohne jede Gewähr."), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(8, 36);
  Label2->adjustSize();

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(93, 68, 75, 25);
  btnOK->setDefault(true);
  btnOK->setFocus();
  connect(btnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  // Centred on the screen, not on the owner.
  if (const QScreen* s = owner ? owner->screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
