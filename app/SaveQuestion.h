// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The question "save the changes?", created once and shown again for every
// question. It remembers where it was and which button had the focus.
//
//   SaveQuestion question(&mainWindow);
//   switch (question.ask()) { case SaveQuestion::Answer::Yes: ... }

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

class SaveQuestion : public QDialog {
  Q_OBJECT

 public:
  // The dialog results; Esc and the close box give Cancel.
  enum class Answer { Yes = 6, No = 7, Cancel = 2 };

  explicit SaveQuestion(QWidget* parent = nullptr);

  // Shows the dialog modally. The first showing is centred over `over`
  // (the parent when null); later ones come back where the last one ended.
  Answer ask(QWidget* over = nullptr);

  void done(int result) override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void placeFirstTime(QWidget* over);

  QLabel* picture_;
  QLabel* questionLabel_;
  QPushButton* yesButton_;
  QPushButton* noButton_;
  QPushButton* cancelButton_;
  bool shownBefore_ = false;
  QPoint lastPos_;
  QPushButton* lastFocus_ = nullptr;
};
