// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor: a plain multi-line Unicode edit control on top of Scintilla.
// Scintilla is known only to the editor's own sources (Editor.cpp,
// EditorInput.cpp, EditorPositions.cpp, EditorWholeText.cpp), its view for
// assistive tools (EditorAccessible.cpp) and its byte form (EditorCodec.cpp).
//
//   Editor editor;
//   editor.setWholeText(u"b\r\na");         // one undo step; changed() fires now
//   editor.wholeText();                     // u"b\r\na"
//   editor.setWholeText(u"b\r\na");         // equal: nothing happens
//   editor.replaceUtf8Text(make);           // the same with make(the text's UTF-8),
//                                           // when the text is well-formed UTF-8
//   editor.selStart(), editor.selLength();  // UTF-16 code units
//
// Text is UTF-16 with CR LF line ends and never holds U+0000. Positions
// count UTF-16 code units; a lone surrogate (an undecodable file byte)
// passes through unchanged. changed() comes synchronously for every change
// of the text (typing, deleting, undo, cut, paste, the context menu and a
// differing setWholeText) and never for selectAll, copy, a font change or
// clearWithoutNotify.

#include <QList>
#include <QString>
#include <QUrl>

class QKeyEvent;
class QMimeData;
#include <Qsci/qsciscintilla.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/EditorFont.h"

class Editor : public QsciScintilla {
  Q_OBJECT

 public:
  explicit Editor(QWidget* parent = nullptr);
  ~Editor() override;

  // The whole text, read in one piece.
  std::u16string wholeText() const;
  // The same text in pieces, in order, each but the last ending after a line
  // feed, for writers that need not hold it whole.
  void forEachTextPiece(const std::function<void(std::u16string_view)>& each) const;
  bool isEmpty() const;
  // Replaces the whole text unless it is equal; drops everything from the
  // first U+0000 on. One undo step. changed() fires before this returns.
  void setWholeText(std::u16string_view text);
  // The same for a text the caller no longer needs: the UTF-16 text is
  // freed before the editor takes its own copy.
  void setWholeText(std::u16string&& text);
  void setWholeText(const char16_t* text) { setWholeText(std::u16string_view(text)); }
  // When the text is well-formed UTF-8 (no undecodable file byte, no lone
  // surrogate): replaces it, as setWholeText would, with the well-formed
  // UTF-8 that make gives for it (read where the editor holds it), and
  // returns true. Otherwise returns false and nothing happens. The text is
  // never held in UTF-16.
  bool replaceUtf8Text(const std::function<std::string(std::string_view utf8)>& make);
  // As setWholeText, for a text read from a file: no undo step, and the
  // UTF-16 text is freed before the editor takes its own copy, so that a
  // large file is held as few times as possible.
  void loadWholeText(std::u16string&& text);
  // Empties the editor the way New does: no changed(), and nothing to undo.
  void clearWithoutNotify();
  void emptyUndoBuffer();

  // Selection and lines, in UTF-16 code units.
  int selStart() const;
  int selLength() const;
  std::u16string selectedText16() const;
  int lineFromPosition(int position) const;  // 0-based line of a position
  int lineStart(int line) const;             // first position of a line
  // The selection start's line and its column in the line: what
  // lineFromPosition(selStart()) and selStart() - lineStart(line) give,
  // counting only the line's units before it.
  void selStartLineColumn(int& line, int& column) const;
  int rawLineCount() const;      // as the control counts (>= 1)
  int lineCountForSort() const;  // less one when the last line is empty

  // Editing. One level of undo that an undo itself undoes.
  bool canUndo() const;
  void undoOnce();
  void cutSelection();
  void copySelection();
  void pasteClipboard();
  void selectEverything();  // 0 to -1

  EditorFont editorFont() const;
  void setEditorFont(const EditorFont& font);

  // QScintilla's own entry points take the same roads as the ones above.
  void undo() override;
  void redo() override;
  void cut() override;
  void copy() override;
  void paste() override;
  void selectAll(bool select = true) override;

 signals:
  void changed();
  void mouseDown();
  void mouseUp();
  void keyUp();
  // A drop of local files or other URLs on the editor (text drags within the
  // editor are handled by the editor itself).
  void urlsDropped(const QList<QUrl>& urls);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
  QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

 private:
  friend class EditorAccessible;
  class Batch;       // app/EditorBatch.h
  class IndexPause;  // app/EditorWholeText.cpp
  // A change told to assistive tools once its operation has ended: text
  // removed at offset, then text inserted there (either may be empty).
  struct AccessibleChange {
    int offset;
    QString removed;
    QString inserted;
  };
  // An insertion inside an operation, whose text Scintilla tells only after
  // it: read from the document before the next change, or at the end.
  struct PendingInsert {
    long position;
    long length;
    int offset;
  };

  // Editor.cpp
  // Lines longer than this are cut into pieces for Scintilla's measuring.
  static constexpr std::size_t kLongLine = std::size_t{32} * 1024;
  static constexpr std::size_t kPositionCache = 1024;  // Scintilla's own size
  static bool hasLongLine(std::string_view bytes);
  // A new empty document, with style bytes or without.
  void useDocument(bool styled);
  // Cuts the long lines into pieces; the busy cursor shows until drawn.
  void segmentLongLines();
  // A long line is measured anew when drawn after a change: the busy
  // cursor shows until the editor is drawn.
  bool onLongLine() const;
  void busyUntilDrawn();
  void notBusy();
  long send(unsigned int msg, unsigned long w = 0, long l = 0) const;
  std::string_view bytes() const;  // the document's bytes
  std::string_view range(long start, long end) const;
  void onModified(int type, long position, const char* text, int length);
  void notePendingInsert();
  // A whole replacement, told as one update (removed text, then the new).
  void noteWholeChange(std::string_view before);
  void tellAssistiveTools();
  void onUpdateUi();
  void textChangedNow();
  QFont shownFont() const;  // the font Scintilla draws with
  // EditorWholeText.cpp
  struct TextPlace {
    long line = 0;
    long column = 0;  // bytes from the line's start
  };
  TextPlace caretPlace() const;
  // The caret at that place, clamped to the text, and in view.
  void putCaret(TextPlace place);
  // Replaces the document with these bytes as one undo step.
  void replaceWholeText(std::string&& enc, bool wide);
  // Puts these bytes in place of the document's, outside Scintilla's undo
  // history; gives the bytes they replaced.
  std::string swapWholeText(std::string&& enc);
  // EditorPositions.cpp
  int toUnits(long pos) const;      // byte position -> UTF-16
  long fromUnits(int units) const;  // UTF-16 -> byte position
  // EditorInput.cpp
  void bindKeys();  // the keys of a plain edit control, and no others
  bool ownsKey(const QKeyEvent* e) const;
  void replaceSelection(const std::string& bytes);
  // For assistive tools: [start, end) in UTF-16 units replaced by text, with
  // the line ends and rules of a paste, as one undo step.
  void replaceRange(int start, int end, std::u16string_view text);
  void deleteSelection();

  EditorFont font_;
  bool styled_ = false;   // the document has style bytes (it had long lines)
  bool busy_ = false;     // the busy cursor shows until the next drawing
  int batch_ = 0;         // depth of operations whose changes are collected
  bool pending_ = false;  // a change came inside the current operation
  bool silent_ = false;   // changes raise no changed()
  bool undone_ = false;   // the last change was an undo: the next one redoes
  // The document may hold three-byte surrogates, which Scintilla's UTF-16
  // index counts as three units: positions are then counted here.
  mutable bool wide_ = false;
  // After a replacement of the whole text, the other of the two texts: an
  // undo swaps it with the document's. Scintilla's own undo step would keep
  // the new text a second time beside it. Any other change drops it.
  std::optional<std::string> otherText_;
  TextPlace otherCaret_;      // where the caret was in otherText_
  bool swapping_ = false;     // the changes are the swap's own
  bool wholeChange_ = false;  // the changes are told as one update
  int indexPaused_ = 0;       // depth of pauses of the UTF-16 line index
  std::vector<AccessibleChange> accessibleChanges_;
  std::optional<PendingInsert> pendingInsert_;
  int accessibleCaret_ = -1;
};
