// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 positions over the document's UTF-8 bytes: Scintilla's UTF-16 line
// index answers them, except while the document holds three-byte surrogates
// (wide_), which that index counts as three units each. Within a line the
// units are counted here rather than by Scintilla, which takes many times as
// long at the end of a long line; the text is always well-formed, so both
// counts agree.
#include "app/Editor.h"
#include "app/EditorCodec.h"

int Editor::toUnits(long pos) const {
  if (wide_) return int(editor_codec::Units(bytes().substr(0, std::size_t(pos))));
  const long line = send(SCI_LINEFROMPOSITION, std::size_t(pos));
  const long start = send(SCI_POSITIONFROMLINE, std::size_t(line));
  return int(send(SCI_INDEXPOSITIONFROMLINE, std::size_t(line), SC_LINECHARACTERINDEX_UTF16) +
             long(editor_codec::Units(range(start, pos))));
}

long Editor::fromUnits(int units) const {
  if (units <= 0) return 0;
  if (wide_) return long(editor_codec::ByteOffset(bytes(), std::size_t(units)));
  const long total = send(SCI_GETLENGTH);
  const long line = send(SCI_LINEFROMINDEXPOSITION, std::size_t(units), SC_LINECHARACTERINDEX_UTF16);
  const long lineUnits = send(SCI_INDEXPOSITIONFROMLINE, std::size_t(line), SC_LINECHARACTERINDEX_UTF16);
  const long start = send(SCI_POSITIONFROMLINE, std::size_t(line));
  const long lineEnd = line + 1 < send(SCI_GETLINECOUNT) ? send(SCI_POSITIONFROMLINE, std::size_t(line + 1)) : total;
  const std::size_t off = editor_codec::ByteOffset(range(start, lineEnd), std::size_t(units - lineUnits));
  return start + long(off);
}

int Editor::selStart() const { return toUnits(send(SCI_GETSELECTIONSTART)); }

int Editor::selLength() const {
  const long s = send(SCI_GETSELECTIONSTART), e = send(SCI_GETSELECTIONEND);
  if (e <= s) return 0;
  if (!wide_) return toUnits(e) - toUnits(s);
  return int(editor_codec::Units(range(s, e)));
}

std::u16string Editor::selectedText16() const {
  return editor_codec::Decode(range(send(SCI_GETSELECTIONSTART), send(SCI_GETSELECTIONEND)));
}

int Editor::lineFromPosition(int position) const {
  if (position < 0) return int(send(SCI_LINEFROMPOSITION, std::size_t(send(SCI_GETSELECTIONSTART))));
  return int(send(SCI_LINEFROMPOSITION, std::size_t(fromUnits(position))));
}

int Editor::lineStart(int line) const {
  if (line < 0) line = int(send(SCI_LINEFROMPOSITION, std::size_t(send(SCI_GETCURRENTPOS))));
  if (line >= rawLineCount()) return -1;
  const long pos = send(SCI_POSITIONFROMLINE, std::size_t(line));
  if (!wide_) return int(send(SCI_INDEXPOSITIONFROMLINE, std::size_t(line), SC_LINECHARACTERINDEX_UTF16));
  return toUnits(pos);
}

void Editor::selStartLineColumn(int& line, int& column) const {
  const long pos = send(SCI_GETSELECTIONSTART);
  line = int(send(SCI_LINEFROMPOSITION, std::size_t(pos)));
  const long start = send(SCI_POSITIONFROMLINE, std::size_t(line));
  column = int(editor_codec::Units(range(start, pos)));
}

int Editor::rawLineCount() const { return int(send(SCI_GETLINECOUNT)); }

int Editor::lineCountForSort() const {
  const int n = rawLineCount();
  const long lastStart = send(SCI_POSITIONFROMLINE, std::size_t(n - 1));
  return lastStart == send(SCI_GETLENGTH) ? n - 1 : n;
}
