// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's setup, its change notification and its font. The keys, the
// mouse, the clipboard and drops are in EditorInput.cpp, the UTF-16
// positions in EditorPositions.cpp, the replacement of the whole text and
// the one level of undo in EditorWholeText.cpp.
#include "app/Editor.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/EditorAccessible.h"
#include "app/EditorBatch.h"
#include "app/EditorCodec.h"

namespace {

using SB = QsciScintillaBase;

long Bgr(const QColor& c) { return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16); }

constexpr int kChanges = SB::SC_MOD_INSERTTEXT | SB::SC_MOD_DELETETEXT;
constexpr int kBeforeChanges = SB::SC_MOD_BEFOREINSERT | SB::SC_MOD_BEFOREDELETE;

}  // namespace

Editor::Batch::Batch(Editor& m) : m_(m) {
  if (m_.batch_++ == 0) m_.send(SCI_SETMODEVENTMASK, kBeforeChanges);
}

Editor::Batch::~Batch() {
  if (--m_.batch_ != 0) return;
  m_.send(SCI_SETMODEVENTMASK, kChanges);
  m_.notePendingInsert();
  m_.tellAssistiveTools();
  if (m_.pending_) {
    m_.pending_ = false;
    m_.textChangedNow();
  }
}

Editor::Editor(QWidget* parent) : QsciScintilla(parent) {
  // No lexer ever styles the text: a document without a style byte for
  // each byte of text, set before any setting that belongs to the document.
  setUtf8(true);
  useDocument(false);
  send(SCI_SETPASTECONVERTENDINGS, 1);
  send(SCI_SETMODEVENTMASK, kChanges);
  send(SCI_SETWRAPMODE, SC_WRAP_NONE);
  send(SCI_SETSCROLLWIDTH, 1);
  send(SCI_SETSCROLLWIDTHTRACKING, 1);
  send(SCI_SETHSCROLLBAR, 1);
  send(SCI_SETVSCROLLBAR, 1);
  send(SCI_SETENDATLASTLINE, 1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (int m = 0; m < 5; ++m) send(SCI_SETMARGINWIDTHN, m, 0);
  send(SCI_SETMARGINLEFT, 0, 2);
  send(SCI_SETMARGINRIGHT, 0, 2);
  send(SCI_SETMULTIPLESELECTION, 0);
  send(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0);
  send(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_META);
  send(SCI_SETCARETLINEVISIBLE, 0);
  send(SCI_SETINDENTATIONGUIDES, SC_IV_NONE);

  bindKeys();

  setAcceptDrops(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char* text, int length, int, int, int, int, int, int) {
            onModified(type, position, text, length);
          });
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { onUpdateUi(); });
  // QsciScintilla's own handler counts the caret's column from the start of
  // its line on every move, for a signal and brace matching that the editor
  // does not use; at the end of a long line that count outweighs the key.
  disconnect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
  EditorAccessible::install();
  setAccessibleName(QStringLiteral("Liste"));
  setAccessibleDescription(QStringLiteral("Die Wortliste, ein Eintrag je Zeile"));

  EditorFont f;
  f.face = QStringLiteral("DejaVu Sans");
  f.pointSize = 9;
  setEditorFont(f);
}

Editor::~Editor() {
  // The busy cursor is the application's: it must not outlive the editor.
  notBusy();
}

void Editor::useDocument(bool styled) {
  // A document without a style byte for each byte of text unless it is to
  // hold long lines; set before any setting that belongs to the document.
  const long document = send(SCI_CREATEDOCUMENT, 0, styled ? SC_DOCUMENTOPTION_DEFAULT : SC_DOCUMENTOPTION_STYLES_NONE);
  send(SCI_SETDOCPOINTER, 0, document);
  send(SCI_RELEASEDOCUMENT, 0, document);
  styled_ = styled;
  send(SCI_SETCODEPAGE, SC_CP_UTF8);
  send(SCI_SETEOLMODE, SC_EOL_CRLF);
  if (indexPaused_ == 0) send(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
  send(SCI_SETTABWIDTH, 8);
  send(SCI_SETUSETABS, 1);
  // The caret's line keeps its layout while other lines are drawn, so that
  // a change to a long line is laid out in place.
  send(SCI_SETLAYOUTCACHE, styled ? SC_CACHE_PAGE : SC_CACHE_CARET);
  send(SCI_SETPOSITIONCACHE, kPositionCache);  // segmentLongLines sizes it for its pieces
}

bool Editor::hasLongLine(std::string_view bytes) {
  // A line is long when kLongLine + 1 bytes from its start hold no line
  // feed: one look back from the end of each such window, not one per line.
  std::size_t start = 0;
  while (bytes.size() - start > kLongLine) {
    const std::size_t lf = bytes.substr(start, kLongLine + 1).rfind('\n');
    if (lf == std::string_view::npos) return true;
    start += lf + 1;
  }
  return false;
}

void Editor::segmentLongLines() {
  // Scintilla measures a line anew after every change in it, in pieces cut
  // where the style changes, and remembers the widths of short pieces only.
  // A long line in pieces of two styles that look alike is found remembered
  // but for the changed piece. Each piece costs a look-up in a cache too big
  // for the processor's, so the pieces are as long as Scintilla remembers
  // (under 30 bytes), cut after a word's separators where that keeps two
  // thirds of the length, else between two characters of a word, never in
  // front of separators.
  constexpr std::size_t kPiece = 29;
  constexpr std::size_t kWordPiece = 20;
  const auto separator = [](char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; };
  const auto inside = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  const std::string_view text = bytes();
  std::size_t pieces = 0;
  const long lines = send(SCI_GETLINECOUNT);
  for (long line = 0; line < lines; ++line) {
    const auto start = std::size_t(send(SCI_POSITIONFROMLINE, std::size_t(line)));
    const auto end = std::size_t(send(SCI_GETLINEENDPOSITION, std::size_t(line)));
    if (end - start <= kLongLine) continue;
    send(SCI_STARTSTYLING, start, 0);
    int style = 0;
    for (std::size_t from = start; from < end;) {
      std::size_t cut = std::min(from + kPiece, end);
      if (cut < end) {
        std::size_t word = cut;
        while (word > from + kWordPiece && !(separator(text[word - 1]) && !separator(text[word]))) --word;
        if (word > from + kWordPiece) {
          cut = word;
        } else {
          // A character's start not in front of separators, unless the
          // piece is all separators.
          const std::size_t limit = cut;
          while (cut > from && (inside(text[cut]) || separator(text[cut]))) --cut;
          if (cut == from) {
            cut = limit;
            while (inside(text[cut])) --cut;
          }
        }
      }
      send(SCI_SETSTYLING, cut - from, style);
      style ^= 1;
      ++pieces;
      from = cut;
    }
  }
  // Room for every piece four times over: the cache keeps a piece in one of
  // two places found by hashing, and a fuller one drops pieces, which the
  // next keys then measure again.
  send(SCI_SETPOSITIONCACHE, std::clamp<std::size_t>(4 * pieces, kPositionCache, std::size_t{1} << 23));
  busyUntilDrawn();  // the first drawing measures every piece once
}

long Editor::send(unsigned int msg, unsigned long w, long l) const {
  return const_cast<Editor*>(this)->SendScintilla(msg, w, l);
}

std::string_view Editor::bytes() const {
  const auto len = std::size_t(send(SCI_GETLENGTH));
  const auto* p = reinterpret_cast<const char*>(send(SCI_GETCHARACTERPOINTER));
  return {p, len};
}

std::string_view Editor::range(long start, long end) const {
  if (end <= start) return {};
  const auto* p = reinterpret_cast<const char*>(send(SCI_GETRANGEPOINTER, std::size_t(start), end - start));
  return {p, std::size_t(end - start)};
}

void Editor::onModified(int type, long position, const char* text, int length) {
  // A notice before a change always has its change after it.
  if (!(type & (kChanges | kBeforeChanges))) return;
  if (!swapping_) otherText_.reset();
  if (!(type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO))) undone_ = false;
  if (QAccessible::isActive() && !wholeChange_) {
    // The insertion before this one is complete now, and nothing moved it.
    notePendingInsert();
    const int offset = toUnits(position);
    if (type & SC_MOD_BEFOREINSERT) {
      // QScintilla hands no text with this notice.
      pendingInsert_ = PendingInsert{position, long(length), offset};
    } else {
      // Before a deletion its text is still there; the others bring it.
      const std::string_view changed = type & SC_MOD_BEFOREDELETE ? range(position, position + length)
                                       : text                     ? std::string_view(text, std::size_t(length))
                                                                  : std::string_view();
      QString t = QString::fromStdU16String(editor_codec::Decode(changed));
      if (type & SC_MOD_INSERTTEXT)
        accessibleChanges_.push_back({offset, {}, std::move(t)});
      else
        accessibleChanges_.push_back({offset, std::move(t), {}});
    }
    if (batch_ == 0) tellAssistiveTools();
  }
  if (silent_) return;
  if (batch_ > 0) {
    pending_ = true;
    return;
  }
  textChangedNow();
}

void Editor::notePendingInsert() {
  if (!pendingInsert_) return;
  const PendingInsert p = *pendingInsert_;
  pendingInsert_.reset();
  accessibleChanges_.push_back(
      {p.offset, {}, QString::fromStdU16String(editor_codec::Decode(range(p.position, p.position + p.length)))});
}

void Editor::noteWholeChange(std::string_view before) {
  if (!QAccessible::isActive()) return;
  // Whatever came before it is replaced as well.
  pendingInsert_.reset();
  accessibleChanges_.clear();
  QString removed = QString::fromStdU16String(editor_codec::Decode(before));
  QString inserted = QString::fromStdU16String(editor_codec::Decode(bytes()));
  if (removed.isEmpty() && inserted.isEmpty()) return;
  accessibleChanges_.push_back({0, std::move(removed), std::move(inserted)});
}

void Editor::tellAssistiveTools() {
  std::vector<AccessibleChange> changes;
  changes.swap(accessibleChanges_);
  for (AccessibleChange& c : changes) {
    if (c.inserted.isEmpty() && c.removed.isEmpty()) continue;
    if (c.removed.isEmpty()) {
      QAccessibleTextInsertEvent event(this, c.offset, c.inserted);
      QAccessible::updateAccessibility(&event);
    } else if (c.inserted.isEmpty()) {
      QAccessibleTextRemoveEvent event(this, c.offset, c.removed);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextUpdateEvent event(this, c.offset, c.removed, c.inserted);
      QAccessible::updateAccessibility(&event);
    }
    // Each text is gone as soon as it was told.
    c = {};
  }
}

void Editor::onUpdateUi() {
  if (!QAccessible::isActive()) return;
  const int caret = toUnits(send(SCI_GETCURRENTPOS));
  if (caret == accessibleCaret_) return;
  accessibleCaret_ = caret;
  QAccessibleTextCursorEvent event(this, caret);
  QAccessible::updateAccessibility(&event);
}

void Editor::textChangedNow() { emit changed(); }

// --- text -------------------------------------------------------------------

std::u16string Editor::wholeText() const { return editor_codec::Decode(bytes()); }

void Editor::forEachTextPiece(const std::function<void(std::u16string_view)>& each) const {
  // An LF byte is never part of a longer sequence, so each piece decodes
  // as it does inside the whole.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string_view rest = bytes();
  while (!rest.empty()) {
    std::size_t end = rest.size();
    if (end > kPiece) {
      const std::size_t lf = rest.find('\n', kPiece);
      if (lf != std::string_view::npos) end = lf + 1;
    }
    each(editor_codec::Decode(rest.substr(0, end)));
    rest.remove_prefix(end);
  }
}

bool Editor::isEmpty() const { return send(SCI_GETLENGTH) == 0; }

// --- selection --------------------------------------------------------------

void Editor::selectEverything() { send(SCI_SETSEL, 0, -1); }

void Editor::selectAll(bool select) {
  if (select)
    selectEverything();
  else
    send(SCI_SETEMPTYSELECTION, send(SCI_GETCURRENTPOS));
}

// --- font -------------------------------------------------------------------

EditorFont Editor::editorFont() const { return font_; }

void Editor::setEditorFont(const EditorFont& font) {
  font_ = font;
  const QByteArray face = font.face.toUtf8();
  send(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<long>(face.constData()));
  send(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, static_cast<long>(font.pointSize) * 100);
  send(SCI_STYLESETBOLD, STYLE_DEFAULT, font.bold ? 1 : 0);
  send(SCI_STYLESETITALIC, STYLE_DEFAULT, font.italic ? 1 : 0);
  send(SCI_STYLESETUNDERLINE, STYLE_DEFAULT, font.underline ? 1 : 0);
  send(SCI_STYLESETFORE, STYLE_DEFAULT, Bgr(font.color));
  send(SCI_STYLECLEARALL);
  viewport()->update();  // strike-out is drawn here, over Scintilla's text
}

QFont Editor::shownFont() const {
  QFont f(font_.face);
  f.setPointSizeF(font_.pointSize);
  f.setWeight(font_.bold ? QFont::Bold : QFont::Normal);
  f.setItalic(font_.italic);
  return f;
}

void Editor::busyUntilDrawn() {
  if (busy_) return;
  busy_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Also when nothing is drawn: once the loop is idle.
  QTimer::singleShot(100, this, [this] { notBusy(); });
}

void Editor::notBusy() {
  if (!busy_) return;
  busy_ = false;
  QApplication::restoreOverrideCursor();
}

bool Editor::onLongLine() const {
  if (!styled_) return false;
  const long line = send(SCI_LINEFROMPOSITION, std::size_t(send(SCI_GETCURRENTPOS)));
  return std::size_t(send(SCI_LINELENGTH, std::size_t(line))) > kLongLine;
}

void Editor::paintEvent(QPaintEvent* e) {
  if (styled_) {
    // No lexer styles this text: its style bytes are set when it is read.
    // Marked as styled, Scintilla doesn't check the caret's long line against
    // its layout again on every drawing after a change.
    const long length = send(SCI_GETLENGTH);
    if (send(SCI_GETENDSTYLED) < length) send(SCI_STARTSTYLING, std::size_t(length), 0);
  }
  QsciScintilla::paintEvent(e);
  notBusy();
  if (!font_.strikeOut && !font_.underline) return;
  // Scintilla has no strike-out of its own, and its underline is one pixel
  // at any size. The lines are as thick as Qt draws a font's; the strike-out
  // goes where Qt draws it, through the middle of the small letters, and the
  // underline grows down from Scintilla's; only the lines in sight are drawn.
  const QFontMetricsF metrics(shownFont());
  const int ascent = int(metrics.ascent());  // Scintilla's baseline, whole pixels
  const qreal thickness = std::max<qreal>(1.0, metrics.lineWidth());
  const qreal above = metrics.strikeOutPos();
  const qreal underline = std::max<qreal>(1.0, std::round(thickness));
  QPainter painter(viewport());
  painter.setClipRegion(e->region());
  const long first = send(SCI_GETFIRSTVISIBLELINE);
  const long last = std::min(first + send(SCI_LINESONSCREEN) + 1, send(SCI_GETLINECOUNT));
  for (long line = first; line < last; ++line) {
    const long start = send(SCI_POSITIONFROMLINE, std::size_t(line));
    const long end = send(SCI_GETLINEENDPOSITION, std::size_t(line));
    if (end <= start) continue;
    const qreal x0 = qreal(send(SCI_POINTXFROMPOSITION, 0, start));
    const qreal x1 = qreal(send(SCI_POINTXFROMPOSITION, 0, end));
    const qreal base = qreal(send(SCI_POINTYFROMPOSITION, 0, start)) + ascent;
    if (font_.strikeOut) painter.fillRect(QRectF(x0, base - above - thickness / 2, x1 - x0, thickness), font_.color);
    if (font_.underline) painter.fillRect(QRectF(x0, base + 1, x1 - x0, underline), font_.color);
  }
}
