#pragma once
// The editor: a plain multi-line Unicode edit control on top of Scintilla.
// The only code in the program that knows Scintilla.
//
//   Memo memo;
//   memo.setWholeText(u"b\r\na");       // one undo step; changed() fires now
//   memo.wholeText();                   // u"b\r\na"
//   memo.setWholeText(u"b\r\na");       // equal: nothing happens
//   memo.selStart(), memo.selLength();  // UTF-16 code units
//
// Text is UTF-16 with CR LF line ends and never holds U+0000. Positions
// count UTF-16 code units; a lone surrogate (an undecodable file byte)
// passes through unchanged. changed() comes synchronously for every change
// of the text (typing, deleting, undo, cut, paste, the context menu and a
// differing setWholeText) and never for selectAll, copy, a font change or
// clearWithoutNotify.

#include <QList>
#include <QUrl>
#include <Qsci/qsciscintilla.h>

#include <string>
#include <string_view>

#include "app/EditorFont.h"

class Memo : public QsciScintilla {
  Q_OBJECT

 public:
  explicit Memo(QWidget* parent = nullptr);
  ~Memo() override;

  // The whole text, read in one piece.
  std::u16string wholeText() const;
  bool isEmpty() const;
  // Replaces the whole text unless it is equal; drops everything from the
  // first U+0000 on. One undo step. changed() fires before this returns.
  void setWholeText(std::u16string_view text);
  // Empties the editor the way New does: no changed().
  void clearWithoutNotify();
  void emptyUndoBuffer();

  // Selection and lines, in UTF-16 code units.
  int selStart() const;
  int selLength() const;
  std::u16string selectedText16() const;
  int lineFromPosition(int position) const;  // 0-based line of a position
  int lineStart(int line) const;             // first position of a line
  int rawLineCount() const;                  // as the control counts (>= 1)
  int lineCountForSort() const;              // less one when the last line is empty

  // Editing. One level of undo that an undo itself undoes.
  bool canUndo() const;
  void undoOnce();
  void cutSelection();
  void copySelection();
  void pasteClipboard();
  void selectEverything();  // 0 to -1

  EditorFont editorFont() const;
  void setEditorFont(const EditorFont& font);

 signals:
  void changed();
  void mouseDown();
  void mouseUp();
  void keyUp();
  // A drop of local files or other URLs on the editor (text drags within the
  // editor are handled by the editor itself).
  void urlsDropped(const QList<QUrl>& urls);
};
