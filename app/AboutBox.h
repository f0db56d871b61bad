// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box. A new one is made for every showing.
//
//   AboutBox box(mainWindow);
//   box.setWindowTitle(mainWindow->windowTitle());
//   box.exec();

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* owner = nullptr);

 protected:
  // There is no cancel button, so Escape leaves the box open.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* versionLabel_;
  QLabel* termsLabel_;
  QPushButton* okButton_;
};
