// SPDX-License-Identifier: GPL-3.0-or-later
// The replacement of the whole text and the editor's one level of undo. A
// replacement is put in place outside Scintilla's undo history, and the
// bytes it replaced are kept for the undo (otherText_), which swaps them back.
#include <QAccessible>

#include <algorithm>
#include <utility>

#include "app/Editor.h"
#include "app/EditorBatch.h"
#include "app/EditorCodec.h"

// The UTF-16 line index is left out while the whole text is made anew or
// replaced, and built once for the new text when the outermost pause ends,
// rather than kept up to date line by line.
class Editor::IndexPause {
 public:
  explicit IndexPause(Editor& m) : m_(m) {
    if (m_.indexPaused_++ == 0) m_.send(SCI_RELEASELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
  }
  ~IndexPause() {
    if (--m_.indexPaused_ == 0) m_.send(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
  }
  IndexPause(const IndexPause&) = delete;
  IndexPause& operator=(const IndexPause&) = delete;

 private:
  Editor& m_;
};

void Editor::setWholeText(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), text.find(u'\0')));
  if (editor_codec::DecodesTo(bytes(), text)) return;
  bool wide = false;
  replaceWholeText(editor_codec::Encode(text, &wide), wide);
}

void Editor::setWholeText(std::u16string&& text) {
  if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  if (editor_codec::DecodesTo(bytes(), text)) return;
  bool wide = false;
  std::string enc = editor_codec::Encode(text, &wide);
  std::u16string().swap(text);
  replaceWholeText(std::move(enc), wide);
}

bool Editor::replaceUtf8Text(const std::function<std::string(std::string_view utf8)>& make) {
  const std::string_view now = bytes();
  if (!editor_codec::IsWellFormedUtf8(now)) return false;
  // The change is told once the index is back.
  Batch batch(*this);
  const IndexPause pause(*this);
  std::string made = make(now);
  if (const std::size_t nul = made.find('\0'); nul != std::string::npos) made.resize(nul);
  if (bytes() != made) replaceWholeText(std::move(made), false);
  return true;
}

void Editor::replaceWholeText(std::string&& enc, bool wide) {
  Batch batch(*this);
  emptyUndoBuffer();
  const TextPlace caret = caretPlace();
  otherText_ = swapWholeText(std::move(enc));
  otherCaret_ = caret;
  wide_ = wide;
  send(SCI_SETEMPTYSELECTION, 0);
}

Editor::TextPlace Editor::caretPlace() const {
  const long pos = send(SCI_GETCURRENTPOS);
  const long line = send(SCI_LINEFROMPOSITION, std::size_t(pos));
  return {line, pos - send(SCI_POSITIONFROMLINE, std::size_t(line))};
}

void Editor::putCaret(TextPlace place) {
  const long line = std::clamp(place.line, 0L, send(SCI_GETLINECOUNT) - 1);
  const long start = send(SCI_POSITIONFROMLINE, std::size_t(line));
  const long end = send(SCI_GETLINEENDPOSITION, std::size_t(line));
  // The place was taken in this very text, so it is a character's start.
  send(SCI_SETEMPTYSELECTION, std::size_t(std::clamp(start + place.column, start, end)));
  send(SCI_SCROLLCARET);
}

std::string Editor::swapWholeText(std::string&& enc) {
  std::string before(bytes());
  class Swapping {
   public:
    explicit Swapping(Editor& m) : m_(m) {
      m_.swapping_ = m_.wholeChange_ = true;
      m_.send(SCI_SETUNDOCOLLECTION, 0);
    }
    ~Swapping() {
      m_.send(SCI_SETUNDOCOLLECTION, 1);
      m_.swapping_ = m_.wholeChange_ = false;
    }

   private:
    Editor& m_;
  } swapping(*this);
  const IndexPause pause(*this);
  // New text takes style 0: long lines are cut into pieces again, in a
  // document of the kind the text needs (outside the undo history either way).
  const bool longLines = hasLongLine(enc);
  if (longLines != styled_) useDocument(longLines);
  send(SCI_SETTARGETRANGE, 0, send(SCI_GETLENGTH));
  send(SCI_REPLACETARGET, enc.size(), reinterpret_cast<long>(enc.data()));
  std::string().swap(enc);  // copied: gone before the line index is built
  if (longLines) segmentLongLines();
  noteWholeChange(before);
  return before;
}

void Editor::loadWholeText(std::u16string&& text) {
  if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  if (editor_codec::DecodesTo(bytes(), text)) return;
  bool wide = false;
  const std::string enc = editor_codec::Encode(text, &wide);
  std::u16string().swap(text);
  Batch batch(*this);
  emptyUndoBuffer();
  // Kept only for assistive tools, which are told what was replaced.
  const std::string before = QAccessible::isActive() ? std::string(bytes()) : std::string();
  wholeChange_ = true;
  const bool longLines = hasLongLine(enc);
  if (longLines != styled_) useDocument(longLines);
  send(SCI_SETUNDOCOLLECTION, 0);
  send(SCI_CLEARALL);
  send(SCI_ALLOCATE, enc.size() + 1);
  send(SCI_APPENDTEXT, enc.size(), reinterpret_cast<long>(enc.data()));
  send(SCI_SETUNDOCOLLECTION, 1);
  if (longLines) segmentLongLines();
  wholeChange_ = false;
  noteWholeChange(before);
  wide_ = wide;
  send(SCI_SETEMPTYSELECTION, 0);
}

void Editor::clearWithoutNotify() {
  {
    // Assistive tools still hear of it.
    Batch batch(*this);
    const std::string before = QAccessible::isActive() ? std::string(bytes()) : std::string();
    silent_ = wholeChange_ = true;
    send(SCI_SETUNDOCOLLECTION, 0);
    send(SCI_CLEARALL);
    send(SCI_SETUNDOCOLLECTION, 1);
    silent_ = wholeChange_ = false;
    noteWholeChange(before);
  }
  emptyUndoBuffer();
  wide_ = false;
}

void Editor::emptyUndoBuffer() {
  send(SCI_EMPTYUNDOBUFFER);
  otherText_.reset();
  undone_ = false;
}

// --- undo -------------------------------------------------------------------

bool Editor::canUndo() const {
  if (otherText_) return true;
  return undone_ ? send(SCI_CANREDO) != 0 : send(SCI_CANUNDO) != 0;
}

void Editor::undoOnce() {
  // One level that toggles: the undo of an undo is the redo.
  Batch batch(*this);
  if (otherText_) {
    const bool undone = undone_;
    std::string other = std::move(*otherText_);
    const TextPlace caret = caretPlace();
    otherText_ = swapWholeText(std::move(other));
    undone_ = !undone;
    wide_ = editor_codec::HasWide(bytes());
    // The caret goes back to where it was in the text that comes back.
    putCaret(std::exchange(otherCaret_, caret));
    return;
  }
  if (undone_) {
    if (!send(SCI_CANREDO)) return;
    send(SCI_REDO);
    undone_ = false;
  } else {
    if (!send(SCI_CANUNDO)) return;
    send(SCI_UNDO);
    undone_ = true;
  }
  wide_ = editor_codec::HasWide(bytes());
}

void Editor::undo() { undoOnce(); }
void Editor::redo() { undoOnce(); }
