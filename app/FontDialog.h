// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The font command's dialog: Qt's font chooser (face, style, size,
// underline, strike-out, script) with a colour list in its effects box.
//
//   FontDialog fontDialog(this);
//   EditorFont font = editor->editorFont();
//   if (fontDialog.execute(font)) editor->setEditorFont(font);

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <optional>

#include "app/EditorFont.h"

class QComboBox;
class QDialogButtonBox;
class QFontDialog;
class QLineEdit;

// The editor font after a confirmation: face, size and styles come from
// `chosen` (bold for any weight above normal); colour and script from the
// lists when the user chose them there, else from `initial`.
EditorFont FontFromChoice(const EditorFont& initial, const QFont& chosen, std::optional<QColor> chosenColor,
                          std::optional<QFontDatabase::WritingSystem> chosenScript);

class FontDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FontDialog(QWidget* parent = nullptr);

  // Shows the dialog modally with `font` selected. On confirmation `font`
  // becomes the choice and the result is true; otherwise nothing changes.
  bool execute(EditorFont& font);

  QFontDialog* fontChooser() const { return chooser_; }
  QComboBox* colorList() const { return colors_; }
  // Null if this Qt's chooser has no script list.
  QComboBox* scriptList() const { return scripts_; }
  QDialogButtonBox* buttons() const { return buttons_; }
  // The chooser's preview, shown in the colour; null if this Qt has none.
  QLineEdit* sample() const { return sample_; }

  // The 16 colours of the list, in order, with their names.
  struct NamedColor {
    const char* name;
    QRgb rgb;
  };
  static const NamedColor kColors[16];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int scriptIndex(QFontDatabase::WritingSystem script) const;
  QFontDatabase::WritingSystem scriptAt(int index) const;
  void showColor(const QColor& color);

  QFontDialog* chooser_;
  QComboBox* colors_;
  QComboBox* scripts_ = nullptr;
  QLineEdit* sample_ = nullptr;
  QDialogButtonBox* buttons_;
  bool settingUp_ = false;
  bool colorChanged_ = false;
  bool scriptChanged_ = false;
};
