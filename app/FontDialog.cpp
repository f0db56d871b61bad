// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const FontDialog::NamedColor FontDialog::kColors[16] = {
    {"Schwarz", 0x000000},    {"Dunkelrot", 0x800000}, {"Grün", 0x008000},      {"Olivgrün", 0x808000},
    {"Marineblau", 0x000080}, {"Violett", 0x800080},   {"Blaugrün", 0x008080},  {"Grau", 0x808080},
    {"Silber", 0xC0C0C0},     {"Rot", 0xFF0000},       {"Hellgrün", 0x00FF00},  {"Gelb", 0xFFFF00},
    {"Blau", 0x0000FF},       {"Fuchsia", 0xFF00FF},   {"Aquamarin", 0x00FFFF}, {"Weiß", 0xFFFFFF},
};

EditorFont FontFromChoice(const EditorFont& initial, const QFont& chosen, std::optional<QColor> chosenColor,
                          std::optional<QFontDatabase::WritingSystem> chosenScript) {
  EditorFont font = initial;
  font.face = chosen.family();
  if (chosen.pointSize() > 0) {
    font.pointSize = chosen.pointSize();
  } else if (chosen.pointSizeF() > 0) {
    font.pointSize = std::max(1, int(std::lround(chosen.pointSizeF())));
  }
  font.bold = chosen.weight() > QFont::Normal;
  font.italic = chosen.italic();
  font.underline = chosen.underline();
  font.strikeOut = chosen.strikeOut();
  if (chosenColor) font.color = *chosenColor;
  if (chosenScript) font.writingSystem = *chosenScript;
  return font;
}

namespace {

QFont ToQFont(const EditorFont& font) {
  QFont f(font.face);
  if (font.pointSize > 0) f.setPointSize(font.pointSize);
  f.setWeight(font.bold ? QFont::Bold : QFont::Normal);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeOut);
  return f;
}

QPixmap Swatch(QRgb rgb) {
  QPixmap pixmap(24, 12);
  pixmap.fill(QColor(rgb));
  return pixmap;
}

}  // namespace

FontDialog::FontDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fontDialog"));
  setSizeGripEnabled(true);

  chooser_ = new QFontDialog(this);
  chooser_->setWindowFlags(Qt::Widget);
  chooser_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  chooser_->setSizeGripEnabled(false);
  // Qt's own, translated title.
  setWindowTitle(chooser_->windowTitle());
  scripts_ = chooser_->findChild<QComboBox*>();
  sample_ = chooser_->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));

  colors_ = new QComboBox;
  colors_->setObjectName(QStringLiteral("colorList"));
  for (const NamedColor& c : kColors) colors_->addItem(Swatch(c.rgb), QString::fromUtf8(c.name), QColor(c.rgb));
  auto* colorLabel = new QLabel(QStringLiteral("&Farbe:"));
  colorLabel->setBuddy(colors_);

  // The colour goes with the other effects, as in the usual font dialogs.
  QGroupBox* effects = nullptr;
  for (QGroupBox* box : chooser_->findChildren<QGroupBox*>())
    if (box->findChild<QCheckBox*>()) effects = box;
  if (effects && effects->layout()) {
    effects->layout()->addWidget(colorLabel);
    effects->layout()->addWidget(colors_);
  } else {
    chooser_->layout()->addWidget(colorLabel);
    chooser_->layout()->addWidget(colors_);
  }

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chooser_);
  layout->addWidget(buttons_);
  chooser_->setVisible(true);

  // The chooser ends itself on Esc and on Enter in its lists; that ends us.
  connect(chooser_, &QDialog::accepted, this, &QDialog::accept);
  connect(chooser_, &QDialog::rejected, this, &QDialog::reject);
  // Enter elsewhere in the chooser confirms too.
  chooser_->installEventFilter(this);

  connect(colors_, &QComboBox::activated, this, [this] {
    if (!settingUp_) colorChanged_ = true;
  });
  // The preview follows the list, also when it is walked with the keys.
  connect(colors_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) showColor(colors_->itemData(index).value<QColor>());
  });
  if (scripts_) {
    connect(scripts_, &QComboBox::activated, this, [this] {
      if (!settingUp_) scriptChanged_ = true;
    });
  }
}

bool FontDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chooser_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

int FontDialog::scriptIndex(QFontDatabase::WritingSystem script) const {
  return scripts_ ? scripts_->findText(QFontDatabase::writingSystemName(script), Qt::MatchExactly) : -1;
}

QFontDatabase::WritingSystem FontDialog::scriptAt(int index) const {
  if (scripts_ && index >= 0) {
    const QString name = scripts_->itemText(index);
    for (int i = 0; i < QFontDatabase::WritingSystemsCount; ++i) {
      const auto script = QFontDatabase::WritingSystem(i);
      if (QFontDatabase::writingSystemName(script) == name) return script;
    }
  }
  return QFontDatabase::Any;
}

void FontDialog::showColor(const QColor& color) {
  if (!sample_) return;
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::Text, color);
  sample_->setPalette(palette);
}

bool FontDialog::execute(EditorFont& font) {
  settingUp_ = true;
  colorChanged_ = false;
  scriptChanged_ = false;
  // An earlier Esc or Enter in the chooser hid it.
  chooser_->setVisible(true);

  // Select the face and style the editor really shows. The chooser matches
  // styles by name only and would fall back to its first one otherwise.
  QFont start = ToQFont(font);
  const QFontInfo shown(start);
  start.setFamily(shown.family());
  if (QFontDatabase::styles(shown.family()).contains(shown.styleName())) start.setStyleName(shown.styleName());

  // The script list filters the faces, so it is set first. A script the
  // face lacks would hide the face itself; the list then shows all faces
  // and the script is kept unless the user picks one.
  if (scripts_) {
    QFontDatabase::WritingSystem script = QFontDatabase::Any;
    if (QFontDatabase::writingSystems(shown.family()).contains(font.writingSystem)) script = font.writingSystem;
    const int index = std::max(0, scriptIndex(script));
    scripts_->setCurrentIndex(index);
    emit scripts_->activated(index);
  }
  chooser_->setCurrentFont(start);
  int colorIndex = -1;
  for (int i = 0; i < 16; ++i)
    if (QColor(kColors[i].rgb) == font.color) colorIndex = i;
  colors_->setCurrentIndex(colorIndex);
  showColor(font.color);  // also one the list does not have
  const QString faceShown = chooser_->currentFont().family();
  chooser_->setFocus();
  settingUp_ = false;

  if (exec() != QDialog::Accepted) return false;

  const QFont chosen = chooser_->currentFont();
  std::optional<QColor> color;
  if (colorChanged_ && colors_->currentIndex() >= 0) color = colors_->currentData().value<QColor>();
  std::optional<QFontDatabase::WritingSystem> script;
  if (scripts_ && (scriptChanged_ || chosen.family() != faceShown)) script = scriptAt(scripts_->currentIndex());
  font = FontFromChoice(font, chosen, color, script);
  return true;
}
