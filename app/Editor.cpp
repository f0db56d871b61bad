// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Editor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QFontMetricsF>
#include <QWheelEvent>

#include <algorithm>

#include "app/EditorAccessible.h"
#include "app/EditorCodec.h"
#include "base/LineBreaks.h"

namespace {

using SB = QsciScintillaBase;


// A plain edit control's keys; everything else is unbound, so the window's
// shortcuts (Ctrl+Z, X, C, V, A, N, O, S, F, F1, F5, F6) reach the window.
struct Binding {
  int key;
  int mods;
  int command;
};
constexpr int S = SB::SCMOD_SHIFT, C = SB::SCMOD_CTRL;
constexpr Binding kBindings[] = {
    {SB::SCK_DOWN, 0, SB::SCI_LINEDOWN},
    {SB::SCK_DOWN, S, SB::SCI_LINEDOWNEXTEND},
    {SB::SCK_UP, 0, SB::SCI_LINEUP},
    {SB::SCK_UP, S, SB::SCI_LINEUPEXTEND},
    {SB::SCK_LEFT, 0, SB::SCI_CHARLEFT},
    {SB::SCK_LEFT, S, SB::SCI_CHARLEFTEXTEND},
    {SB::SCK_LEFT, C, SB::SCI_WORDLEFT},
    {SB::SCK_LEFT, C | S, SB::SCI_WORDLEFTEXTEND},
    {SB::SCK_RIGHT, 0, SB::SCI_CHARRIGHT},
    {SB::SCK_RIGHT, S, SB::SCI_CHARRIGHTEXTEND},
    {SB::SCK_RIGHT, C, SB::SCI_WORDRIGHT},
    {SB::SCK_RIGHT, C | S, SB::SCI_WORDRIGHTEXTEND},
    {SB::SCK_HOME, 0, SB::SCI_HOME},
    {SB::SCK_HOME, S, SB::SCI_HOMEEXTEND},
    {SB::SCK_HOME, C, SB::SCI_DOCUMENTSTART},
    {SB::SCK_HOME, C | S, SB::SCI_DOCUMENTSTARTEXTEND},
    {SB::SCK_END, 0, SB::SCI_LINEEND},
    {SB::SCK_END, S, SB::SCI_LINEENDEXTEND},
    {SB::SCK_END, C, SB::SCI_DOCUMENTEND},
    {SB::SCK_END, C | S, SB::SCI_DOCUMENTENDEXTEND},
    {SB::SCK_PRIOR, 0, SB::SCI_PAGEUP},
    {SB::SCK_PRIOR, S, SB::SCI_PAGEUPEXTEND},
    {SB::SCK_NEXT, 0, SB::SCI_PAGEDOWN},
    {SB::SCK_NEXT, S, SB::SCI_PAGEDOWNEXTEND},
    {SB::SCK_DELETE, 0, SB::SCI_CLEAR},
    {SB::SCK_BACK, 0, SB::SCI_DELETEBACK},
    {SB::SCK_BACK, S, SB::SCI_DELETEBACK},
    {SB::SCK_RETURN, 0, SB::SCI_NEWLINE},
    {SB::SCK_RETURN, S, SB::SCI_NEWLINE},
};

// Line ends become CR LF (a U+2028 stays); the text ends at its first U+0000.
std::u16string NormalizeInsert(std::u16string_view text) {
  return kelvaro::WithCrLf<kelvaro::kPasteBreaks>(text.substr(0, std::min(text.size(), text.find(u'\0'))));
}

std::u16string ToU16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

QString ToQString(std::u16string_view s) {
  return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

long Bgr(const QColor& c) { return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16); }

constexpr int kChanges = SB::SC_MOD_INSERTTEXT | SB::SC_MOD_DELETETEXT;
constexpr int kBeforeChanges = SB::SC_MOD_BEFOREINSERT | SB::SC_MOD_BEFOREDELETE;

}  // namespace

// Collects the text changes of one operation into one changed(), sent when
// the outermost operation ends.
//
// Inside an operation only the notices that come before each change are
// asked for: QScintilla answers every notice of a change made with work for
// assistive tools that grows with the change's distance from the start of
// the text, which would make every key cost more the further down the caret is.
class Editor::Batch {
 public:
  explicit Batch(Editor& m) : m_(m) {
    if (m_.batch_++ == 0) m_.send(SCI_SETMODEVENTMASK, kBeforeChanges);
  }
  ~Batch() {
    if (--m_.batch_ != 0) return;
    m_.send(SCI_SETMODEVENTMASK, kChanges);
    m_.tellAssistiveTools();
    if (m_.pending_) {
      m_.pending_ = false;
      m_.textChangedNow();
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  Editor& m_;
};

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

Editor::Editor(QWidget* parent) : QsciScintilla(parent) {
  // No lexer ever styles the text: a document without a style byte for
  // each byte of text, set before any setting that belongs to the document.
  const long document = send(SCI_CREATEDOCUMENT, 0, SC_DOCUMENTOPTION_STYLES_NONE);
  send(SCI_SETDOCPOINTER, 0, document);
  send(SCI_RELEASEDOCUMENT, 0, document);
  setUtf8(true);
  send(SCI_SETEOLMODE, SC_EOL_CRLF);
  send(SCI_SETPASTECONVERTENDINGS, 1);
  send(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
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
  send(SCI_SETTABWIDTH, 8);
  send(SCI_SETUSETABS, 1);
  send(SCI_SETMULTIPLESELECTION, 0);
  send(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0);
  send(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_META);
  send(SCI_SETCARETLINEVISIBLE, 0);
  send(SCI_SETINDENTATIONGUIDES, SC_IV_NONE);

  send(SCI_CLEARALLCMDKEYS);
  for (const Binding& b : kBindings) send(SCI_ASSIGNCMDKEY, b.key | (b.mods << 16), b.command);

  setAcceptDrops(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char* text, int length, int, int, int, int, int, int) {
            onModified(type, position, text, length);
          });
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { onUpdateUi(); });
  EditorAccessible::Install();

  EditorFont f;
  f.face = QStringLiteral("DejaVu Sans");
  f.pointSize = 9;
  setEditorFont(f);
}

Editor::~Editor() = default;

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
  if (QAccessible::isActive()) {
    // Before a deletion its text is still there; every other notice brings it.
    const std::string_view changed = type & SC_MOD_BEFOREDELETE ? range(position, position + length)
                                     : text ? std::string_view(text, std::size_t(length))
                                            : std::string_view();
    accessibleChanges_.push_back({bool(type & (SC_MOD_INSERTTEXT | SC_MOD_BEFOREINSERT)), toUnits(position),
                                  editor_codec::Decode(changed)});
    if (batch_ == 0) tellAssistiveTools();
  }
  if (silent_) return;
  if (batch_ > 0) {
    pending_ = true;
    return;
  }
  textChangedNow();
}

void Editor::tellAssistiveTools() {
  std::vector<AccessibleChange> changes;
  changes.swap(accessibleChanges_);
  for (const AccessibleChange& c : changes) {
    const QString text = QString::fromStdU16String(c.text);
    if (c.inserted) {
      QAccessibleTextInsertEvent event(this, c.offset, text);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextRemoveEvent event(this, c.offset, text);
      QAccessible::updateAccessibility(&event);
    }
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
  struct Swapping {
    explicit Swapping(Editor& m) : m_(m) {
      m_.swapping_ = true;
      m_.send(SCI_SETUNDOCOLLECTION, 0);
    }
    ~Swapping() {
      m_.send(SCI_SETUNDOCOLLECTION, 1);
      m_.swapping_ = false;
    }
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

// --- positions --------------------------------------------------------------

int Editor::toUnits(long pos) const {
  if (wide_) return int(editor_codec::Units(bytes().substr(0, std::size_t(pos))));
  const long line = send(SCI_LINEFROMPOSITION, std::size_t(pos));
  const long start = send(SCI_POSITIONFROMLINE, std::size_t(line));
  return int(send(SCI_INDEXPOSITIONFROMLINE, std::size_t(line), SC_LINECHARACTERINDEX_UTF16) +
             send(SCI_COUNTCODEUNITS, std::size_t(start), pos));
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

int Editor::rawLineCount() const { return int(send(SCI_GETLINECOUNT)); }

int Editor::lineCountForSort() const {
  const int n = rawLineCount();
  const long lastStart = send(SCI_POSITIONFROMLINE, std::size_t(n - 1));
  return lastStart == send(SCI_GETLENGTH) ? n - 1 : n;
}

// --- editing ----------------------------------------------------------------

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

void Editor::replaceSelection(const std::string& enc) {
  Batch batch(*this);
  emptyUndoBuffer();
  send(SCI_BEGINUNDOACTION);
  send(SCI_REPLACESEL, 0, reinterpret_cast<long>(enc.c_str()));
  send(SCI_ENDUNDOACTION);
}

void Editor::cutSelection() {
  if (send(SCI_GETSELECTIONEMPTY)) return;
  copySelection();
  replaceSelection(std::string());
}

void Editor::copySelection() {
  if (send(SCI_GETSELECTIONEMPTY)) return;
  QApplication::clipboard()->setText(ToQString(selectedText16()));
}

void Editor::pasteClipboard() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText()) return;
  const std::u16string text = NormalizeInsert(ToU16(mime->text()));
  if (text.empty()) return;
  bool wide = false;
  const std::string enc = editor_codec::Encode(text, &wide);
  wide_ = wide_ || wide;
  replaceSelection(enc);
}

void Editor::deleteSelection() {
  if (send(SCI_GETSELECTIONEMPTY)) return;
  replaceSelection(std::string());
}

void Editor::selectEverything() { send(SCI_SETSEL, 0, -1); }

void Editor::undo() { undoOnce(); }
void Editor::redo() { undoOnce(); }
void Editor::cut() { cutSelection(); }
void Editor::copy() { copySelection(); }
void Editor::paste() { pasteClipboard(); }
void Editor::selectAll(bool select) {
  if (select) selectEverything();
  else send(SCI_SETEMPTYSELECTION, send(SCI_GETCURRENTPOS));
}

// --- font -------------------------------------------------------------------

EditorFont Editor::editorFont() const { return font_; }

void Editor::setEditorFont(const EditorFont& font) {
  font_ = font;
  const QByteArray face = font.face.toUtf8();
  send(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<long>(face.constData()));
  send(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, font.pointSize * 100);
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

void Editor::paintEvent(QPaintEvent* e) {
  QsciScintilla::paintEvent(e);
  if (!font_.strikeOut) return;
  // Scintilla has no strike-out of its own. The line goes where Qt draws a
  // font's strike-out, through the middle of the small letters, at every
  // size; only the lines in sight are drawn.
  const QFontMetricsF metrics(shownFont());
  const int ascent = int(metrics.ascent());  // Scintilla's baseline, whole pixels
  const qreal thickness = std::max<qreal>(1.0, metrics.lineWidth());
  const qreal above = metrics.strikeOutPos();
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
    const qreal y = qreal(send(SCI_POINTYFROMPOSITION, 0, start)) + ascent - above - thickness / 2;
    painter.fillRect(QRectF(x0, y, x1 - x0, thickness), font_.color);
  }
}

// --- events -----------------------------------------------------------------

bool Editor::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Take only the keys this control handles itself; leave the rest (the
    // window's shortcuts above all) to the shortcut system.
    auto* ke = static_cast<QKeyEvent*>(e);
    if (ownsKey(ke)) e->accept();
    else e->ignore();
    return true;
  }
  return QsciScintilla::event(e);
}

bool Editor::ownsKey(const QKeyEvent* ke) const {
  const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
  const int key = ke->key();
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
  if ((key == Qt::Key_Delete || key == Qt::Key_Insert) && !alt && shift != ctrl) return true;  // cut, copy, paste
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl && !alt) return true;
  int sci = 0;
  switch (key) {
    case Qt::Key_Down: sci = SCK_DOWN; break;
    case Qt::Key_Up: sci = SCK_UP; break;
    case Qt::Key_Left: sci = SCK_LEFT; break;
    case Qt::Key_Right: sci = SCK_RIGHT; break;
    case Qt::Key_Home: sci = SCK_HOME; break;
    case Qt::Key_End: sci = SCK_END; break;
    case Qt::Key_PageUp: sci = SCK_PRIOR; break;
    case Qt::Key_PageDown: sci = SCK_NEXT; break;
    case Qt::Key_Delete: sci = SCK_DELETE; break;
    case Qt::Key_Backspace: sci = SCK_BACK; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: sci = SCK_RETURN; break;
    default: break;
  }
  if (sci) {
    const int m = (shift ? SCMOD_SHIFT : 0) | (ctrl ? SCMOD_CTRL : 0) | (alt ? SCMOD_ALT : 0);
    return std::any_of(std::begin(kBindings), std::end(kBindings),
                       [&](const Binding& b) { return b.key == sci && b.mods == m; });
  }
  // Plain typing.
  return !ctrl && !alt && !ke->text().isEmpty() && ke->text().at(0).isPrint();
}

void Editor::keyPressEvent(QKeyEvent* e) {
  Batch batch(*this);
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
  const int key = e->key();
  if (!alt && key == Qt::Key_Delete && shift && !ctrl) return cutSelection();
  if (!alt && key == Qt::Key_Insert && ctrl && !shift) return copySelection();
  if (!alt && key == Qt::Key_Insert && shift && !ctrl) return pasteClipboard();
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl && !alt) {
    send(SCI_REPLACESEL, 0, reinterpret_cast<long>("\t"));
    return;
  }
  if (key == Qt::Key_Menu) return e->ignore();  // Qt then opens the context menu
  if (!ownsKey(e)) {
    e->accept();  // a key of no use to a plain edit control does nothing
    return;
  }
  QsciScintilla::keyPressEvent(e);
}

void Editor::keyReleaseEvent(QKeyEvent* e) {
  QsciScintilla::keyReleaseEvent(e);
  if (!e->isAutoRepeat()) emit keyUp();
}

void Editor::inputMethodEvent(QInputMethodEvent* e) {
  Batch batch(*this);
  QsciScintilla::inputMethodEvent(e);
}

void Editor::mousePressEvent(QMouseEvent* e) {
  {
    Batch batch(*this);
    if (e->button() != Qt::MiddleButton) QsciScintilla::mousePressEvent(e);
  }
  emit mouseDown();
}

void Editor::mouseDoubleClickEvent(QMouseEvent* e) {
  {
    Batch batch(*this);
    if (e->button() != Qt::MiddleButton) QsciScintilla::mouseDoubleClickEvent(e);
  }
  emit mouseDown();
}

void Editor::mouseMoveEvent(QMouseEvent* e) {
  // A drag of text that moves it ends in here.
  Batch batch(*this);
  QsciScintilla::mouseMoveEvent(e);
}

void Editor::mouseReleaseEvent(QMouseEvent* e) {
  {
    Batch batch(*this);
    if (e->button() != Qt::MiddleButton) QsciScintilla::mouseReleaseEvent(e);
  }
  emit mouseUp();
}

void Editor::wheelEvent(QWheelEvent* e) {
  // QScintilla zooms on Ctrl+wheel; a plain edit control only scrolls.
  if (e->modifiers() & Qt::ControlModifier) return QAbstractScrollArea::wheelEvent(e);
  QsciScintilla::wheelEvent(e);
}

void Editor::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  const bool sel = !send(SCI_GETSELECTIONEMPTY);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  menu.addAction(tr("&Rückgängig"), this, &Editor::undoOnce)->setEnabled(canUndo());
  menu.addSeparator();
  menu.addAction(tr("&Ausschneiden"), this, &Editor::cutSelection)->setEnabled(sel);
  menu.addAction(tr("&Kopieren"), this, &Editor::copySelection)->setEnabled(sel);
  menu.addAction(tr("&Einfügen"), this, &Editor::pasteClipboard)->setEnabled(mime && mime->hasText());
  menu.addAction(tr("&Löschen"), this, &Editor::deleteSelection)->setEnabled(sel);
  menu.addSeparator();
  menu.addAction(tr("Alles &markieren"), this, &Editor::selectEverything)->setEnabled(!isEmpty());
  menu.exec(e->globalPos());
  e->accept();
}

namespace {

// A dropped file is only read: answer a copy, never a move, which would tell
// the source to delete its file. False when the source offers no copy.
bool AcceptAsCopy(QDropEvent* e) {
  if (!(e->possibleActions() & Qt::CopyAction)) {
    e->ignore();
    return false;
  }
  e->setDropAction(Qt::CopyAction);
  e->accept();
  return true;
}

}  // namespace

void Editor::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) {
    AcceptAsCopy(e);
    return;
  }
  QsciScintilla::dragEnterEvent(e);
}

void Editor::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) {
    AcceptAsCopy(e);
    return;
  }
  QsciScintilla::dragMoveEvent(e);
}

void Editor::dropEvent(QDropEvent* e) {
  if (e->mimeData()->hasUrls()) {
    if (AcceptAsCopy(e)) emit urlsDropped(e->mimeData()->urls());
    return;
  }
  Batch batch(*this);
  QsciScintilla::dropEvent(e);
}

bool Editor::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

QByteArray Editor::fromMimeData(const QMimeData* source, bool& rectangular) const {
  rectangular = false;
  bool wide = false;
  const std::string enc = editor_codec::Encode(NormalizeInsert(ToU16(source->text())), &wide);
  wide_ = wide_ || wide;
  return QByteArray(enc.data(), qsizetype(enc.size()));
}

QMimeData* Editor::toMimeData(const QByteArray& text, bool /*rectangular*/) const {
  auto* mime = new QMimeData;
  mime->setText(ToQString(editor_codec::Decode(std::string_view(text.constData(), std::size_t(text.size())))));
  return mime;
}
