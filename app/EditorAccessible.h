// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive tools (screen readers) see of the editor: an editable,
// multi-line text whose offsets are the editor's UTF-16 positions, named
// after the widget's accessible name ("Liste" or the file's name). Every
// answer about a place in the text costs the same wherever that place is;
// QScintilla's own interface counts the characters from the start instead.
//
//   EditorAccessible::install();  // once; then Qt asks it for every Editor
//   QAccessible::queryAccessibleInterface(editor)->textInterface()->cursorPosition();
//   QAccessible::queryAccessibleInterface(editor)->editableTextInterface()->insertText(0, "a");
//
// The editor tells each change once its operation has ended: a
// QAccessibleTextInsertEvent or QAccessibleTextRemoveEvent for typing,
// deleting, cutting and pasting (a typed-over selection is a removal, then
// an insertion), and one QAccessibleTextUpdateEvent at offset 0 with the old
// and the new text for a replacement of the whole text (F5, F6, their undo,
// opening a file). On AT-SPI these become text-changed:delete and
// text-changed:insert; a listener that applies them in order holds the text.

#include <QAccessibleWidget>

class Editor;

class EditorAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
 public:
  explicit EditorAccessible(Editor* editor);

  // Makes Qt use this interface for every Editor. Safe to call more than once.
  static void install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // As typing or a paste there would: CR LF line ends, nothing from a U+0000 on.
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  Editor* editor() const;
  // The line around offset, its line break included: [start, end).
  void lineAround(int offset, int* start, int* end) const;
};
