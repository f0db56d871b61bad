#pragma once
// The question "save the changes?", created once and shown again for every
// question. It remembers where it was and which button had the focus.
//
//   TFormConfirmSave FormConfirmSave(&mainWindow);
//   switch (FormConfirmSave.ask()) { case TFormConfirmSave::Answer::Yes: ... }

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

class TFormConfirmSave : public QDialog {
  Q_OBJECT

 public:
  // The dialog results; Esc and the close box give Cancel.
  enum class Answer { Yes = 6, No = 7, Cancel = 2 };

  explicit TFormConfirmSave(QWidget* parent = nullptr);

  // Shows the dialog modally. The first showing is centred over `over`
  // (the parent when null); later ones come back where the last one ended.
  Answer ask(QWidget* over = nullptr);

  void done(int result) override;
  void reject() override;

  QLabel* Image1;
  QLabel* Label1;
  QPushButton* btnYes;
  QPushButton* btnNo;
  QPushButton* btnCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void placeFirstTime(QWidget* over);

  bool shownBefore_ = false;
  QPoint lastPos_;
  QPushButton* lastFocus_ = nullptr;
};
