// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's font with every attribute the font command can change.
// Scintilla has no strike-out style; the editor layer draws it itself.

#include <QColor>
#include <QFontDatabase>
#include <QString>

struct EditorFont {
  QString face;
  int pointSize = 9;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  QColor color = QColor(Qt::black);
  // The script ("character set"); Any stands for the default set.
  QFontDatabase::WritingSystem writingSystem = QFontDatabase::Any;

  friend bool operator==(const EditorFont&, const EditorFont&) = default;
};
