// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches the editor from the keyboard, the mouse, the clipboard and
// drops: a plain edit control's keys, the context menu, and text coming in
// with its line ends made CR LF.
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
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

#include "app/Editor.h"
#include "app/EditorBatch.h"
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
constexpr int kShift = SB::SCMOD_SHIFT, kCtrl = SB::SCMOD_CTRL;
// Read twice: bindKeys gives the rows to Scintilla, and ownsKey looks a pressed key up in them. A
// row for a key that is not here yet also needs its case in the switch of ownsKey, or the press is
// swallowed before it reaches Scintilla.
constexpr Binding kBindings[] = {
    {SB::SCK_DOWN, 0, SB::SCI_LINEDOWN},
    {SB::SCK_DOWN, kShift, SB::SCI_LINEDOWNEXTEND},
    {SB::SCK_UP, 0, SB::SCI_LINEUP},
    {SB::SCK_UP, kShift, SB::SCI_LINEUPEXTEND},
    {SB::SCK_LEFT, 0, SB::SCI_CHARLEFT},
    {SB::SCK_LEFT, kShift, SB::SCI_CHARLEFTEXTEND},
    {SB::SCK_LEFT, kCtrl, SB::SCI_WORDLEFT},
    {SB::SCK_LEFT, kCtrl | kShift, SB::SCI_WORDLEFTEXTEND},
    {SB::SCK_RIGHT, 0, SB::SCI_CHARRIGHT},
    {SB::SCK_RIGHT, kShift, SB::SCI_CHARRIGHTEXTEND},
    {SB::SCK_RIGHT, kCtrl, SB::SCI_WORDRIGHT},
    {SB::SCK_RIGHT, kCtrl | kShift, SB::SCI_WORDRIGHTEXTEND},
    {SB::SCK_HOME, 0, SB::SCI_HOME},
    {SB::SCK_HOME, kShift, SB::SCI_HOMEEXTEND},
    {SB::SCK_HOME, kCtrl, SB::SCI_DOCUMENTSTART},
    {SB::SCK_HOME, kCtrl | kShift, SB::SCI_DOCUMENTSTARTEXTEND},
    {SB::SCK_END, 0, SB::SCI_LINEEND},
    {SB::SCK_END, kShift, SB::SCI_LINEENDEXTEND},
    {SB::SCK_END, kCtrl, SB::SCI_DOCUMENTEND},
    {SB::SCK_END, kCtrl | kShift, SB::SCI_DOCUMENTENDEXTEND},
    {SB::SCK_PRIOR, 0, SB::SCI_PAGEUP},
    {SB::SCK_PRIOR, kShift, SB::SCI_PAGEUPEXTEND},
    {SB::SCK_NEXT, 0, SB::SCI_PAGEDOWN},
    {SB::SCK_NEXT, kShift, SB::SCI_PAGEDOWNEXTEND},
    {SB::SCK_DELETE, 0, SB::SCI_CLEAR},
    {SB::SCK_BACK, 0, SB::SCI_DELETEBACK},
    {SB::SCK_BACK, kShift, SB::SCI_DELETEBACK},
    {SB::SCK_RETURN, 0, SB::SCI_NEWLINE},
    {SB::SCK_RETURN, kShift, SB::SCI_NEWLINE},
};

// Line ends become CR LF (a U+2028 stays); the text ends at its first U+0000.
std::u16string NormalizeInsert(std::u16string_view text) {
  // find gives npos when there is no U+0000, and min turns that into the full length. "a", U+0000,
  // "b" becomes "a".
  return kelvaro::WithCrLf<kelvaro::kPasteBreaks>(text.substr(0, std::min(text.size(), text.find(u'\0'))));
}

std::u16string ToU16(const QString& s) {
  // The length is passed explicitly, so a U+0000 inside the string does not end the copy here;
  // where to cut is left to NormalizeInsert.
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

QString ToQString(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// A dropped file is only read: answer a copy, never a move, which would tell
// the source to delete its file. False when the source offers no copy.
bool AcceptAsCopy(QDropEvent* e) {
  if (!(e->possibleActions() & Qt::CopyAction)) {
    e->ignore();
    return false;
  }
  // The action is set before accept(), because acceptProposedAction() would answer with the
  // source's proposal, which may be a move.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  return true;
}

}  // namespace

void Editor::bindKeys() {
  // Scintilla's default bindings go first, otherwise keys missing from the table would keep their
  // built-in commands.
  send(SCI_CLEARALLCMDKEYS);
  // Scintilla expects the key in the low 16 bits and the modifiers above them: Shift (1) with Down
  // (300) gives 300 + 65536 = 65836.
  for (const Binding& b : kBindings) send(SCI_ASSIGNCMDKEY, b.key | (b.mods << 16), b.command);
}

// --- keys -------------------------------------------------------------------

bool Editor::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Take only the keys this control handles itself; leave the rest (the
    // window's shortcuts above all) to the shortcut system.
    auto* ke = static_cast<QKeyEvent*>(e);
    // An accepted override comes back as an ordinary key press, an ignored one may trigger a
    // shortcut. The answer lies in the event's accept flag, so the function returns true either
    // way.
    if (ownsKey(ke))
      e->accept();
    else
      e->ignore();
    return true;
  }
  return QsciScintilla::event(e);
}

// Decides for both event() and keyPressEvent, so that a key claimed from the shortcut system is
// also one that is acted on.
bool Editor::ownsKey(const QKeyEvent* ke) const {
  // Without the keypad flag, the arrows and Enter of the number pad count as the ordinary ones.
  const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
  const int key = ke->key();
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
  // Exactly one of Shift and Ctrl must be held. Delete without either goes on to the table below.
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
    // The modifiers must match a row exactly. Ctrl+Home is found, Ctrl+Return is not, and no row
    // has Alt, so these keys are never owned together with it.
    const int m = (shift ? SCMOD_SHIFT : 0) | (ctrl ? SCMOD_CTRL : 0) | (alt ? SCMOD_ALT : 0);
    return std::any_of(std::begin(kBindings), std::end(kBindings),
                       [&](const Binding& b) { return b.key == sci && b.mods == m; });
  }
  // Plain typing.
  return !ctrl && !alt && !ke->text().isEmpty() && ke->text().at(0).isPrint();
}

void Editor::keyPressEvent(QKeyEvent* e) {
  if (onLongLine()) busyUntilDrawn();
  // Stands before the early returns so that it spans each of them. The Batch inside
  // replaceSelection is then an inner one, and changed() waits until this function ends.
  Batch batch(*this);
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
  const int key = e->key();
  // Cut, copy and paste have no row in the table and are handled here, before the key could reach
  // QScintilla.
  if (!alt && key == Qt::Key_Delete && shift && !ctrl) return cutSelection();
  if (!alt && key == Qt::Key_Insert && ctrl && !shift) return copySelection();
  if (!alt && key == Qt::Key_Insert && shift && !ctrl) return pasteClipboard();
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrl && !alt) {
    // Tab and Shift+Tab both put a tab character in place of the selection; going through
    // QScintilla's handler could indent the selected lines instead.
    send(SCI_REPLACESEL, 0, reinterpret_cast<long>("\t"));
    return;
  }
  if (key == Qt::Key_Menu) return e->ignore();  // Qt then opens the context menu
  if (!ownsKey(e)) {
    // Accepting keeps the press from travelling on to the parent widgets.
    e->accept();  // a key of no use to a plain edit control does nothing
    return;
  }
  // What arrives here is a key from the table or a printable character.
  QsciScintilla::keyPressEvent(e);
}

void Editor::keyReleaseEvent(QKeyEvent* e) {
  QsciScintilla::keyReleaseEvent(e);
  // A key held down produces releases flagged as auto-repeat; only the real one counts.
  if (!e->isAutoRepeat()) emit keyUp();
}

void Editor::inputMethodEvent(QInputMethodEvent* e) {
  Batch batch(*this);
  QsciScintilla::inputMethodEvent(e);
}

// --- mouse ------------------------------------------------------------------

void Editor::mousePressEvent(QMouseEvent* e) {
  {
    // The inner block ends the Batch before mouseDown goes out, so the changes of the click are
    // told first.
    Batch batch(*this);
    // QScintilla pastes the primary selection on a middle click where the platform has one. The
    // button is kept from it, though the signal is still sent.
    if (e->button() != Qt::MiddleButton) QsciScintilla::mousePressEvent(e);
  }
  emit mouseDown();
}

void Editor::mouseDoubleClickEvent(QMouseEvent* e) {
  {
    // As in mousePressEvent, the Batch closes before the signal.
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
    // Letting go of the button can finish a drag of text, so this too may change the text; the
    // changes are told before mouseUp.
    Batch batch(*this);
    if (e->button() != Qt::MiddleButton) QsciScintilla::mouseReleaseEvent(e);
  }
  emit mouseUp();
}

void Editor::wheelEvent(QWheelEvent* e) {
  // QScintilla zooms on Ctrl+wheel; a plain edit control only scrolls.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call): past QScintilla's handler, which would zoom
  if (e->modifiers() & Qt::ControlModifier) return QAbstractScrollArea::wheelEvent(e);
  QsciScintilla::wheelEvent(e);
}

void Editor::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  // The state is read once, before the menu opens. The actions for cut, copy, paste and delete
  // test their conditions again when chosen, so a clipboard that changes meanwhile does no harm.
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
  // Returns only when the menu has closed, which is why the menu can live on the stack.
  menu.exec(e->globalPos());
  e->accept();
}

// --- clipboard --------------------------------------------------------------

void Editor::replaceSelection(const std::string& enc) {
  Batch batch(*this);
  emptyUndoBuffer();
  // Begin and end must stay paired; between them, the removal of the old text and the insertion of
  // the new form one undo step.
  send(SCI_BEGINUNDOACTION);
  // The message reads up to the first zero byte, so enc must not contain one; NormalizeInsert has
  // cut the text there.
  send(SCI_REPLACESEL, 0, reinterpret_cast<long>(enc.c_str()));
  send(SCI_ENDUNDOACTION);
}

void Editor::cutSelection() {
  if (send(SCI_GETSELECTIONEMPTY)) return;
  // Copying comes first, as the next call removes the text it reads.
  copySelection();
  replaceSelection(std::string());
}

void Editor::copySelection() {
  // Without this test an empty selection would overwrite what the clipboard holds.
  if (send(SCI_GETSELECTIONEMPTY)) return;
  QApplication::clipboard()->setText(ToQString(selectedText16()));
}

void Editor::pasteClipboard() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText()) return;
  const std::u16string text = NormalizeInsert(ToU16(mime->text()));
  // Text that begins with U+0000 is empty after normalizing. Returning here keeps the selection,
  // which an empty replacement would delete.
  if (text.empty()) return;
  bool wide = false;
  const std::string enc = editor_codec::Encode(text, &wide);
  // Only ever switched on here: a paste without three-byte surrogates says nothing about those
  // already in the text.
  wide_ = wide_ || wide;
  replaceSelection(enc);
}

// Takes start and end in UTF-16 units, selects that range and replaces it like a paste. The
// caller's selection is not restored.
void Editor::replaceRange(int start, int end, std::u16string_view text) {
  Batch batch(*this);
  const std::u16string normal = NormalizeInsert(text);
  bool wide = false;
  const std::string enc = editor_codec::Encode(normal, &wide);
  send(SCI_SETSEL, std::size_t(fromUnits(start)), fromUnits(end));
  // Nothing to insert and nothing to remove: returns before replaceSelection touches the undo
  // buffer. Empty text with a range selected goes on, as that is a deletion.
  if (enc.empty() && send(SCI_GETSELECTIONEMPTY)) return;
  wide_ = wide_ || wide;
  replaceSelection(enc);
}

void Editor::deleteSelection() {
  if (send(SCI_GETSELECTIONEMPTY)) return;
  replaceSelection(std::string());
}

// Callers that use QScintilla's names for these commands take the same paths as the keys and the
// menu.
void Editor::cut() { cutSelection(); }
void Editor::copy() { copySelection(); }
void Editor::paste() { pasteClipboard(); }

// --- drops ------------------------------------------------------------------

void Editor::dragEnterEvent(QDragEnterEvent* e) {
  // URLs are looked at first, so a drag that offers both a file and its name as text counts as a
  // file.
  if (e->mimeData()->hasUrls()) {
    AcceptAsCopy(e);
    return;
  }
  QsciScintilla::dragEnterEvent(e);
}

void Editor::dragMoveEvent(QDragMoveEvent* e) {
  // Answered anew on each move, since the target's answer has to hold up to the moment of the
  // drop.
  if (e->mimeData()->hasUrls()) {
    AcceptAsCopy(e);
    return;
  }
  QsciScintilla::dragMoveEvent(e);
}

void Editor::dropEvent(QDropEvent* e) {
  if (e->mimeData()->hasUrls()) {
    // The signal goes out only when a copy was agreed on; a source that offers just a move is
    // ignored and no file is opened.
    if (AcceptAsCopy(e)) emit urlsDropped(e->mimeData()->urls());
    return;
  }
  Batch batch(*this);
  // For dropped text QScintilla calls fromMimeData, which brings it into the editor's form.
  QsciScintilla::dropEvent(e);
}

bool Editor::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

QByteArray Editor::fromMimeData(const QMimeData* source, bool& rectangular) const {
  // Never a rectangular block, so the text goes in as one run, line ends included.
  rectangular = false;
  bool wide = false;
  const std::string enc = editor_codec::Encode(NormalizeInsert(ToU16(source->text())), &wide);
  // Set although the method is const, because this is the only place where dropped text is seen
  // before it goes in.
  wide_ = wide_ || wide;
  // The constructor copies the bytes, so the result outlives enc.
  return QByteArray(enc.data(), qsizetype(enc.size()));
}

// The way back from fromMimeData: the bytes are decoded to UTF-16, so a bare byte leaves as the
// lone surrogate it stands for. The new object passes to the caller.
QMimeData* Editor::toMimeData(const QByteArray& text, bool /*rectangular*/) const {
  auto* mime = new QMimeData;
  mime->setText(ToQString(editor_codec::Decode(std::string_view(text.constData(), std::size_t(text.size())))));
  return mime;
}
