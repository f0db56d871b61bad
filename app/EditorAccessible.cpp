// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditorAccessible.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "app/Editor.h"
#include "app/EditorCodec.h"

namespace {

using SB = QsciScintillaBase;

// Answers Qt's accessibility queries about an Editor from Scintilla's own state, keeping no copy
// of the text. Qt's offsets count UTF-16 units while Scintilla's positions count bytes, so
// positions sent straight to Scintilla pass through fromUnits and those it returns through
// toUnits. Once install() has registered this factory, Qt gets the object by class name and
// reaches its text interfaces through interface_cast. Reading the piece of text around an offset
// is the work of textAtOffset, and the three editing calls all end in replaceText, which hands the
// change to the editor's replaceRange.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Asked from the most derived class up: this comes before QScintilla's own.
  if (className == QLatin1String("Editor") && object && object->isWidgetType())
    return new EditorAccessible(static_cast<Editor*>(object));
  return nullptr;
}

QString ToQString(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace

EditorAccessible::EditorAccessible(Editor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

void EditorAccessible::install() {
  static const bool installed = [] {
    // Runs only while the static is being initialized, so further calls of install() do not
    // register the factory again.
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

// The cast holds because the constructor accepts nothing but an Editor.
Editor* EditorAccessible::editor() const { return static_cast<Editor*>(widget()); }

// The result travels as void*, so each interface must be cast to its own base first: with several
// bases their subobjects lie at different addresses, and a bare this would be read as the wrong
// one.
void* EditorAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.editable = true;
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

void EditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // There is at most one selection, index 0. Any other index, or an empty selection, leaves both
  // offsets at 0.
  if (selectionIndex != 0 || editor()->selLength() == 0) return;
  *startOffset = editor()->selStart();
  *endOffset = *startOffset + editor()->selLength();
}

int EditorAccessible::selectionCount() const { return editor()->selLength() > 0 ? 1 : 0; }

// With a single selection to offer, adding one replaces the one that is there.
void EditorAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void EditorAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex != 0) return;
  // Collapses the selection onto the caret, so the caret stays where it was.
  editor()->send(SB::SCI_SETEMPTYSELECTION, std::size_t(editor()->send(SB::SCI_GETCURRENTPOS)));
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  // SCI_SETSEL takes the anchor first and the caret second, so the caret ends up at endOffset.
  editor()->send(SB::SCI_SETSEL, std::size_t(editor()->fromUnits(startOffset)), editor()->fromUnits(endOffset));
}

int EditorAccessible::cursorPosition() const { return editor()->toUnits(editor()->send(SB::SCI_GETCURRENTPOS)); }

void EditorAccessible::setCursorPosition(int position) {
  editor()->send(SB::SCI_GOTOPOS, std::size_t(editor()->fromUnits(position)));
}

QString EditorAccessible::text(int startOffset, int endOffset) const {
  if (startOffset < 0) startOffset = 0;
  // A negative or too large end means the end of the text: with 10 units, text(4, -1) gives [4,
  // 10).
  if (endOffset < 0 || endOffset > characterCount()) endOffset = characterCount();
  if (endOffset <= startOffset) return {};
  const Editor* e = editor();
  return ToQString(editor_codec::Decode(e->range(e->fromUnits(startOffset), e->fromUnits(endOffset))));
}

int EditorAccessible::characterCount() const { return editor()->toUnits(editor()->send(SB::SCI_GETLENGTH)); }

void EditorAccessible::lineAround(int offset, int* start, int* end) const {
  const Editor* e = editor();
  // A negative offset is treated as 0. The last line has no following line whose start could serve
  // as its end, so it ends with the text.
  const int line = e->lineFromPosition(std::max(0, offset));
  *start = e->lineStart(line);
  *end = line + 1 < e->rawLineCount() ? e->lineStart(line + 1) : characterCount();
}

QString EditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const {
  // Everything but the whole text is found within the offset's line, so that
  // the answer never depends on how far down the line is.
  const int count = characterCount();
  // The two special offsets of the accessibility interfaces: -2 stands for the caret, -1 for the
  // end of the text. They must be resolved before the range check, which turns away every other
  // negative offset with -1 in both results.
  if (offset == -2) offset = cursorPosition();
  if (offset == -1) offset = count;
  *startOffset = *endOffset = -1;
  if (offset < 0 || offset > count) return {};
  if (boundaryType == QAccessible::NoBoundary) {
    *startOffset = 0;
    *endOffset = count;
    return text(0, count);
  }
  int lineStart = 0, lineEnd = 0;
  lineAround(offset, &lineStart, &lineEnd);
  QString line = text(lineStart, lineEnd);
  if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary) {
    *startOffset = lineStart;
    *endOffset = lineEnd;
    return line;
  }
  // Grapheme serves single characters, so a surrogate pair or a letter with its combining mark is
  // not split.
  QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
  if (boundaryType == QAccessible::WordBoundary) type = QTextBoundaryFinder::Word;
  if (boundaryType == QAccessible::SentenceBoundary) type = QTextBoundaryFinder::Sentence;
  QTextBoundaryFinder finder(type, line);
  // The finder works in offsets local to the line. With "ab cd" starting at 10 and offset 14,
  // local is 4, the word boundaries around it are 3 and 5, and the answer is "cd" at [13, 15).
  const int local = std::min<int>(offset - lineStart, int(line.size()));
  finder.setPosition(local);
  int from = finder.isAtBoundary() ? local : int(finder.toPreviousBoundary());
  // toPreviousBoundary may have moved the finder, so it is set back before the search forward.
  finder.setPosition(local);
  int to = int(finder.toNextBoundary());
  // The finder returns -1 when it has no further boundary; the line's own ends then take its
  // place.
  if (from < 0) from = 0;
  if (to < 0) to = int(line.size());
  *startOffset = lineStart + from;
  *endOffset = lineStart + to;
  return line.mid(from, to - from);
}

QString EditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const {
  if (boundaryType != QAccessible::LineBoundary && boundaryType != QAccessible::ParagraphBoundary)
    return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
  // Finds the line at offset, then asks for the one holding the unit just before it. In
  // "ab\r\ncd", offset 5 gives start 4, and offset 3 lies in the first line's break, so the answer
  // is [0, 4).
  int start = 0, end = 0;
  textAtOffset(offset, boundaryType, &start, &end);
  *startOffset = *endOffset = -1;
  // Covers the first line and also the -1 of an offset out of range.
  if (start <= 0) return {};
  return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString EditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
  if (boundaryType != QAccessible::LineBoundary && boundaryType != QAccessible::ParagraphBoundary)
    return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
  int start = 0, end = 0;
  // The end is exclusive, so it is already the first offset of the next line; a line that ends
  // with the text has none after it.
  textAtOffset(offset, boundaryType, &start, &end);
  *startOffset = *endOffset = -1;
  if (end < 0 || end >= characterCount()) return {};
  return textAtOffset(end, boundaryType, startOffset, endOffset);
}

QRect EditorAccessible::characterRect(int offset) const {
  const Editor* e = editor();
  const long pos = e->fromUnits(offset);
  // Steps over a whole character, however many bytes it takes.
  const long next = e->send(SB::SCI_POSITIONAFTER, std::size_t(pos));
  const int x = int(e->send(SB::SCI_POINTXFROMPOSITION, 0, pos));
  const int y = int(e->send(SB::SCI_POINTYFROMPOSITION, 0, pos));
  // When the next character stands on another line its x can be smaller, which would make the
  // width negative; it is at least 1.
  const int width = std::max(1, int(e->send(SB::SCI_POINTXFROMPOSITION, 0, next)) - x);
  const int height = int(e->send(SB::SCI_TEXTHEIGHT, std::size_t(e->send(SB::SCI_LINEFROMPOSITION, std::size_t(pos)))));
  return QRect(e->viewport()->mapToGlobal(QPoint(x, y)), QSize(width, height));
}

int EditorAccessible::offsetAtPoint(const QPoint& point) const {
  const Editor* e = editor();
  const QPoint local = e->viewport()->mapFromGlobal(point);
  // Scintilla answers -1 for a point that is not close to any text, and that is passed on
  // unchanged.
  const long pos = e->send(SB::SCI_CHARPOSITIONFROMPOINTCLOSE, std::size_t(local.x()), local.y());
  return pos < 0 ? -1 : e->toUnits(pos);
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // SCI_SCROLLRANGE favours its second position when the range does not fit in the view, so the
  // start is given there.
  editor()->send(SB::SCI_SCROLLRANGE, std::size_t(editor()->fromUnits(endIndex)), editor()->fromUnits(startIndex));
}

QString EditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One font for the whole text.
  (void)offset;
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

void EditorAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void EditorAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void EditorAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  const int count = characterCount();
  const int start = std::clamp(startOffset, 0, count);
  // A negative end means the end of the text, and an end before the start is moved up to it: with
  // 10 units, (8, 3) becomes an insertion at 8.
  const int end = std::clamp(endOffset < 0 ? count : endOffset, start, count);
  editor()->replaceRange(
      start, end, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}
