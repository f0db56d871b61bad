#pragma once
// The About box. A new one is made for every showing.
//
//   TAboutForm box(mainWindow);
//   box.setWindowTitle(mainWindow->windowTitle());
//   box.exec();

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* owner = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QPushButton* btnOK;

 protected:
  // There is no cancel button, so Escape leaves the box open.
  void keyPressEvent(QKeyEvent* event) override;
};
