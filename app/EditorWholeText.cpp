// SPDX-License-Identifier: GPL-3.0-or-later
// The replacement of the whole text and the editor's one level of undo. A
// replacement is put in place outside Scintilla's undo history, and the
// bytes it replaced are kept for the undo (otherText_), which swaps them back.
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
  otherText_ = swapWholeText(std::move(enc));
  wide_ = wide;
  send(SCI_SETEMPTYSELECTION, 0);
}

std::string Editor::swapWholeText(std::string&& enc) {
  std::string before(bytes());
  class Swapping {
   public:
    explicit Swapping(Editor& m) : m_(m) {
      m_.swapping_ = true;
      m_.send(SCI_SETUNDOCOLLECTION, 0);
    }
    ~Swapping() {
      m_.send(SCI_SETUNDOCOLLECTION, 1);
      m_.swapping_ = false;
    }

   private:
    Editor& m_;
  } swapping(*this);
  const IndexPause pause(*this);
  send(SCI_SETTARGETRANGE, 0, send(SCI_GETLENGTH));
  send(SCI_REPLACETARGET, enc.size(), reinterpret_cast<long>(enc.data()));
  std::string().swap(enc);  // copied: gone before the line index is built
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
  send(SCI_SETUNDOCOLLECTION, 0);
  send(SCI_CLEARALL);
  send(SCI_ALLOCATE, enc.size() + 1);
  send(SCI_APPENDTEXT, enc.size(), reinterpret_cast<long>(enc.data()));
  send(SCI_SETUNDOCOLLECTION, 1);
  wide_ = wide;
  send(SCI_SETEMPTYSELECTION, 0);
}

void Editor::clearWithoutNotify() {
  silent_ = true;
  send(SCI_SETUNDOCOLLECTION, 0);
  send(SCI_CLEARALL);
  send(SCI_SETUNDOCOLLECTION, 1);
  silent_ = false;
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
    otherText_ = swapWholeText(std::move(other));
    undone_ = !undone;
    wide_ = editor_codec::HasWide(bytes());
    // The caret goes where Scintilla's undo of a replacement puts it.
    send(SCI_SETEMPTYSELECTION, send(SCI_GETLENGTH));
    send(SCI_SCROLLCARET);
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
