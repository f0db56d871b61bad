// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSet>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Editor.h"
#include "app/EditorFile.h"
#include "app/FileEncodings.h"
#include "app/FontDialog.h"
#include "app/SaveQuestion.h"
#include "textfile/InterruptedSave.h"
#include "textfile/TextFileIo.h"

namespace {

// Work that can take a while: the window is drawn first as it stands (the
// menu that gave the command is gone from it), and the busy cursor shows
// until the work is done. Nothing else runs in between.
class BusyWork {
 public:
  explicit BusyWork(QWidget* window) {
    // Every part of it: a repaint of the window alone draws only what was
    // marked for drawing, and leaves the closed menu's picture on the rest
    // until the work is done.
    for (QWidget* part : window->findChildren<QWidget*>())
      if (part->isVisible()) part->update();
    window->repaint();
    // After the drawing: the window system shows the busy cursor only once
    // the window is drawn.
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyWork() { QApplication::restoreOverrideCursor(); }
  BusyWork(const BusyWork&) = delete;
  BusyWork& operator=(const BusyWork&) = delete;
};

const QString kNoHelp = QStringLiteral(
    "Die Hilfe lässt sich nicht öffnen: Im aktuellen Ordner liegt keine Datei \u201EKelvaro.HLP\u201C, "
    "die sich anzeigen ließe, und die mitgelieferte Hilfe ist nicht installiert oder es ist kein Browser "
    "eingerichtet.\n\nDas Handbuch steht auch in der Manpage: man kelvaro");

// The page installed beside the program (PREFIX/share/kelvaro), else in the
// desktop's data folders; empty when there is none.
QString InstalledHelpPage() {
  const QString name = QStringLiteral("kelvaro/hilfe.html");
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/") + name);
  if (QFileInfo::exists(beside)) return QFileInfo(beside).canonicalFilePath();
  return QStandardPaths::locate(QStandardPaths::GenericDataLocation, name);
}

// A face that covers most of Unicode, for the window and the editor.
const QString kFace = QStringLiteral("DejaVu Sans");
const char* const kCaption = "caption";  // an entry's caption before access keys

std::u16string U16(const QString& s) { return s.toStdU16String(); }

QKeySequence KeyOf(const QKeyEvent* key) {
  return QKeySequence(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key->key())));
}

}  // namespace

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent) : QMainWindow(parent), arguments_(arguments) {
  InitResources();
  setUpWindow();
  createClientArea();
  createStatusBar();
  createFontDialog();
  createActions();
  createMenus();
  connectEditor();
  createTimer();

  // Splash state: the area below the menu bar is fixed, picture over status bar.
  fitSplashToScreen();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::setUpWindow() {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("kelvaro"));
  setFont(QFont(kFace, 8));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
}

// The splash and the editor share the window's client area; the editor
// stays hidden until showEditor.
void MainWindow::createClientArea() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  auto* grid = new QGridLayout(client);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  createSplash(client, grid);
  createEditor(client, grid);
  setCentralWidget(client);
}

void MainWindow::createSplash(QWidget* client, QGridLayout* grid) {
  splash_ = new QLabel(client);
  splash_->setObjectName(QStringLiteral("splash"));
  const QPixmap splash(QStringLiteral(":/splash.bmp"));
  splash_->setPixmap(splash);
  splash_->setFixedSize(splash.isNull() ? QSize(472, 488) : splash.size());
  splash_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(splash_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
}

void MainWindow::createEditor(QWidget* client, QGridLayout* grid) {
  editor_ = new Editor(client);
  editor_->setObjectName(QStringLiteral("editor"));
  EditorFont editorFont;
  editorFont.face = kFace;
  editorFont.pointSize = 9;
  editorFont.color = palette().color(QPalette::WindowText);
  editor_->setEditorFont(editorFont);
  editor_->setVisible(false);
  grid->addWidget(editor_, 0, 0);
  editorFile_ = std::make_unique<EditorFile>(*editor_);
}

void MainWindow::createStatusBar() {
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setFont(QApplication::font("QStatusBar"));
  statusBar_->setFixedHeight(19);
  statusBar_->setSizeGripEnabled(true);
  caretPanel_ = new QLabel(QStringLiteral("1 : 1"), statusBar_);
  caretPanel_->setObjectName(QStringLiteral("caretPanel"));
  caretPanel_->setFixedWidth(75);
  caretPanel_->setAlignment(Qt::AlignCenter);
  caretPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  fileNamePanel_ = new QLabel(statusBar_);
  fileNamePanel_->setObjectName(QStringLiteral("fileNamePanel"));
  fileNamePanel_->setTextFormat(Qt::PlainText);  // a file name is never markup
  fileNamePanel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  fileNamePanel_->setMinimumWidth(50);
  statusBar_->addWidget(caretPanel_);
  statusBar_->addWidget(fileNamePanel_, 1);
  setStatusBar(statusBar_);
}

void MainWindow::createFontDialog() {
  fontDialog_ = new FontDialog(this);
  fontDialog_->setObjectName(QStringLiteral("fontDialog"));
}

// The command list.
void MainWindow::createActions() {
  undoAction_ = makeCommand("undoAction", "Edit", QStringLiteral("Rückgängig"), {}, false, &MainWindow::undo);
  newAction_ = makeCommand("newAction", "File", QStringLiteral("Neu"), QKeySequence(Qt::CTRL | Qt::Key_N), true,
                           &MainWindow::newDocument);
  openAction_ = makeCommand("openAction", "File", QStringLiteral("Ö&ffnen ..."), {}, true, &MainWindow::open);
  saveAsAction_ =
      makeCommand("saveAsAction", "File", QStringLiteral("Speichern &als ..."), {}, true, &MainWindow::saveAs);
  selectAllAction_ =
      makeCommand("selectAllAction", "Edit", QStringLiteral("&Alles markieren"), {}, false, &MainWindow::selectAll);
  cutAction_ = makeCommand("cutAction", "Edit", QStringLiteral("Ausschneiden"), {}, false, &MainWindow::cut);
  copyAction_ = makeCommand("copyAction", "Edit", QStringLiteral("Kopieren"), {}, false, &MainWindow::copy);
  pasteAction_ = makeCommand("pasteAction", "Edit", QStringLiteral("Einfügen"), {}, true, &MainWindow::paste);
  exitAction_ = makeCommand("exitAction", "File", QStringLiteral("Beenden"), {}, true, &MainWindow::exitProgram);
  sortAscendingAction_ = makeCommand("sortAscendingAction", "Data", QStringLiteral("Aufsteigend sortieren"),
                                     QKeySequence(Qt::Key_F5), false, &MainWindow::sortAscending);
  sortDescendingAction_ = makeCommand("sortDescendingAction", "Data", QStringLiteral("Absteigend sortieren"),
                                      QKeySequence(Qt::Key_F6), false, &MainWindow::sortDescending);
  fontAction_ = makeCommand("fontAction", "Format", QStringLiteral("Schriftart ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_F), true, &MainWindow::chooseFont);
  helpAction_ = makeCommand("helpAction", "Help", QStringLiteral("Inhalt"), QKeySequence(Qt::Key_F1), true,
                            &MainWindow::showHelp);
  aboutAction_ = makeCommand("aboutAction", "Help", QStringLiteral("Über ..."), {}, true, &MainWindow::showAbout);
}

// The menu tree.
void MainWindow::createMenus() {
  menuBar()->setObjectName(QStringLiteral("menuBar"));
  menuBar()->setFont(QApplication::font("QMenuBar"));
  fileMenu_ = makeMenu("fileMenu", QStringLiteral("Datei"));
  makeEntry(fileMenu_, "newEntry", newAction_);
  makeEntry(fileMenu_, "openEntry", openAction_, QKeySequence(Qt::CTRL | Qt::Key_O));
  makeEntry(fileMenu_, "saveAsEntry", saveAsAction_, QKeySequence(Qt::CTRL | Qt::Key_S));
  createEncodingMenu();
  fileMenu_->addSeparator()->setObjectName(QStringLiteral("fileSeparator"));
  makeEntry(fileMenu_, "exitEntry", exitAction_);
  editMenu_ = makeMenu("editMenu", QStringLiteral("Bearbeiten"));
  makeEntry(editMenu_, "undoEntry", undoAction_, QKeySequence(Qt::CTRL | Qt::Key_Z));
  editMenu_->addSeparator()->setObjectName(QStringLiteral("editSeparator1"));
  makeEntry(editMenu_, "cutEntry", cutAction_, QKeySequence(Qt::CTRL | Qt::Key_X));
  makeEntry(editMenu_, "copyEntry", copyAction_, QKeySequence(Qt::CTRL | Qt::Key_C));
  makeEntry(editMenu_, "pasteEntry", pasteAction_, QKeySequence(Qt::CTRL | Qt::Key_V));
  editMenu_->addSeparator()->setObjectName(QStringLiteral("editSeparator2"));
  makeEntry(editMenu_, "selectAllEntry", selectAllAction_, QKeySequence(Qt::CTRL | Qt::Key_A));
  formatMenu_ = makeMenu("formatMenu", QStringLiteral("Format"));
  makeEntry(formatMenu_, "fontEntry", fontAction_);
  dataMenu_ = makeMenu("dataMenu", QStringLiteral("Daten"));
  makeEntry(dataMenu_, "sortAscendingEntry", sortAscendingAction_);
  makeEntry(dataMenu_, "sortDescendingEntry", sortDescendingAction_);
  helpMenu_ = makeMenu("helpMenu", QStringLiteral("Hilfe"));
  makeEntry(helpMenu_, "helpEntry", helpAction_);
  makeEntry(helpMenu_, "aboutEntry", aboutAction_);
  assignAccessKeys(menuBar()->actions());
  for (QMenu* m : {fileMenu_, editMenu_, formatMenu_, dataMenu_, helpMenu_}) assignAccessKeys(m->actions());
}

// "Kodierung": the current file read again in a chosen encoding. One entry
// is checked, the encoding the file was read in.
void MainWindow::createEncodingMenu() {
  const QString title = QStringLiteral("Kodierung");
  encodingMenu_ = fileMenu_->addMenu(title);
  encodingMenu_->setObjectName(QStringLiteral("encodingMenu"));
  encodingMenu_->menuAction()->setObjectName(QStringLiteral("encodingMenu"));
  encodingMenu_->menuAction()->setProperty(kCaption, title);
  encodingMenu_->menuAction()->setEnabled(false);  // until a file is loaded
  encodingEntries_ = new QActionGroup(this);
  encodingEntries_->setExclusive(true);
  const auto addEntry = [this](QMenu* menu, const QString& caption, const QString& codePage) {
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(QStringLiteral("encodingEntry"));
    entry->setProperty(kCaption, caption);
    entry->setData(codePage);
    entry->setCheckable(true);
    encodingEntries_->addAction(entry);
  };
  addEntry(encodingMenu_, QStringLiteral("Automatisch"), QString());
  QList<QMenu*> menus{encodingMenu_};
  for (const FileEncoding& encoding : FileEncodings()) {
    const QString group = encoding.group ? QString::fromUtf8(encoding.group) : QString();
    if (encoding.newSection) encodingMenu_->addSeparator()->setObjectName(QStringLiteral("encodingSeparator"));
    QMenu* menu = encodingMenu_;
    if (!group.isEmpty()) {
      if (menus.back()->title() != group) {
        menus.append(encodingMenu_->addMenu(group));
        menus.back()->setObjectName(QStringLiteral("encodingGroup"));
        menus.back()->menuAction()->setProperty(kCaption, group);
      }
      menu = menus.back();
    }
    addEntry(menu, QString::fromUtf8(encoding.title), QString::fromLatin1(encoding.codePage));
  }
  checkEncodingEntry();
  connect(encodingEntries_, &QActionGroup::triggered, this, [this](QAction* entry) {
    Application::guarded([this, entry] { reopenInEncoding(entry->data().toString().toStdString()); });
  });
  for (QMenu* menu : menus) assignAccessKeys(menu->actions());
}

// The editor: its events, and the command keys, which it must never see.
void MainWindow::connectEditor() {
  connect(editor_, &Editor::changed, this, [this] { Application::guarded([this] { onTextChanged(); }); });
  connect(editor_, &Editor::mouseDown, this, &MainWindow::onEditorMouseDown);
  connect(editor_, &Editor::mouseUp, this, &MainWindow::onEditorMouseUp);
  connect(editor_, &Editor::keyUp, this, &MainWindow::onEditorKeyUp);
  editor_->installEventFilter(this);
  if (editor_->viewport()) editor_->viewport()->installEventFilter(this);
  connectDocumentEvents();
}

void MainWindow::createTimer() {
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("timer"));
  timer_->setInterval(15000);
  connect(timer_, &QTimer::timeout, this, [this] { Application::guarded([this] { onTimer(); }); });
  timer_->start();
  if (!timer_->isActive()) throw std::runtime_error("Not enough timers available");
}

void MainWindow::fitSplashToScreen() {
  // The splash's fixed size, where the screen has room for it; on a small or
  // highly scaled screen the window, frame and all, still fits the screen's
  // free area, the picture then cut at its right and bottom. The frame is
  // known once the window manager has put one round the window.
  QSize size = kSplashContent + QSize(0, menuBar()->sizeHint().height());
  const QScreen* screen = this->screen();
  if (!screen) return setFixedSize(size);
  const QRect room = screen->availableGeometry();
  const QSize frame = frameGeometry().size() - geometry().size();
  size = size.boundedTo(room.size() - frame);
  if (size != minimumSize() || size != maximumSize()) setFixedSize(size);
  // Where the frame reaches past the free area (placed before its frame was
  // known), the window moves into it: it cannot be resized to get there.
  const QRect outer = frameGeometry();
  if (!room.contains(outer) && outer.width() <= room.width() && outer.height() <= room.height())
    move(std::clamp(outer.x(), room.left(), room.right() + 1 - outer.width()),
         std::clamp(outer.y(), room.top(), room.bottom() + 1 - outer.height()));
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (splashShown_) fitSplashToScreen();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (splashShown_) fitSplashToScreen();
}

MainWindow::~MainWindow() {
  disconnectDocumentEvents();
  // The editor goes before the window; its events must not reach a half-gone window.
  editor_->removeEventFilter(this);
  if (editor_->viewport()) editor_->viewport()->removeEventFilter(this);
  disconnect(editor_, nullptr, this, nullptr);
}

QAction* MainWindow::makeCommand(const char* name, const char* category, const QString& caption,
                                 const QKeySequence& shortcut, bool enabled, void (MainWindow::*handler)()) {
  auto* command = new QAction(caption, this);
  command->setObjectName(QString::fromLatin1(name));
  command->setProperty("category", QString::fromLatin1(category));
  command->setShortcut(shortcut);
  command->setEnabled(enabled);
  connect(command, &QAction::triggered, this,
          [this, handler] { Application::guarded([this, handler] { (this->*handler)(); }); });
  commands_.append(command);
  return command;
}

QMenu* MainWindow::makeMenu(const char* name, const QString& caption) {
  QMenu* menu = menuBar()->addMenu(caption);
  menu->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setProperty(kCaption, caption);
  return menu;
}

QAction* MainWindow::makeEntry(QMenu* menu, const char* name, QAction* command, const QKeySequence& ownShortcut) {
  QAction* entry = menu->addAction(command->text());
  entry->setObjectName(QString::fromLatin1(name));
  entry->setProperty(kCaption, command->text());
  entry->setShortcut(ownShortcut.isEmpty() ? command->shortcut() : ownShortcut);
  entry->setEnabled(command->isEnabled());
  // Keep the shortcut working while the menu bar is hidden or the window has no menu focus.
  addAction(entry);
  connect(entry, &QAction::triggered, command, &QAction::trigger);
  connect(command, &QAction::changed, entry, [this, menu, entry, command] {
    entry->setEnabled(command->isEnabled());
    if (entry->property(kCaption).toString() != command->text()) {
      entry->setProperty(kCaption, command->text());
      assignAccessKeys(menu->actions());
    }
  });
  if (!entry->shortcut().isEmpty()) shortcutEntries_.append(entry);
  return entry;
}

void MainWindow::assignAccessKeys(const QList<QAction*>& entries) {
  // Explicit markers stay; every other entry gets the first free letter or digit.
  auto marker = [](const QString& caption) -> qsizetype {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != u'&') continue;
      if (caption[i + 1] != u'&') return i + 1;
      ++i;
    }
    return -1;
  };
  QSet<QString> taken;
  for (const QAction* e : entries) {
    const QString caption = e->property(kCaption).toString();
    if (const qsizetype at = marker(caption); at >= 0) taken.insert(caption.mid(at, 1).toLower());
  }
  for (QAction* e : entries) {
    if (e->isSeparator()) continue;
    QString caption = e->property(kCaption).toString();
    if (marker(caption) < 0) {
      for (qsizetype i = 0; i < caption.size(); ++i) {
        const QString key = caption.mid(i, 1).toLower();
        if (caption[i].isLetterOrNumber() && !taken.contains(key)) {
          taken.insert(key);
          caption.insert(i, u'&');
          break;
        }
      }
    }
    e->setText(caption);
  }
}

QAction* MainWindow::entryForKey(const QKeyEvent* key) const {
  const QKeySequence pressed = KeyOf(key);
  for (QAction* entry : shortcutEntries_)
    if (entry->shortcut() == pressed) return entry;
  return nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The editor would take Ctrl+C and the like itself. Claim every command
  // key from it: run the command when enabled, swallow the key otherwise.
  if (startupFileWaits_ && watched == windowHandle() && event->type() == QEvent::Expose) {
    // Once this first showing is drawn.
    QMetaObject::invokeMethod(
        this, [this] { openWaitingStartupFile(); }, Qt::QueuedConnection);
    return false;
  }
  const bool inEditor = watched == editor_ || watched == editor_->viewport();
  if (inEditor && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (QAction* entry = entryForKey(key)) {
      key->accept();
      if (event->type() == QEvent::KeyPress && entry->isEnabled()) entry->trigger();
      return true;
    }
  }
  // A message box of a file dialog ("... already exists", "... not found")
  // holds a file name, which is never markup.
  if (event->type() == QEvent::ChildPolished)
    if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(event)->child()))
      box->setTextFormat(Qt::PlainText);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEditor() {
  editor_->setVisible(true);
  if (editor_->isEnabled()) editor_->setFocus(Qt::OtherFocusReason);
  splash_->setVisible(false);
  if (!splashShown_) return;
  splashShown_ = false;
  setMinimumSize(kMinimumContent + QSize(0, menuBar()->height()));
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void MainWindow::onTimer() { showEditor(); }

void MainWindow::caretPosition(int& column, int& line) const { editor_->selStartLineColumn(line, column); }

void MainWindow::updateCaretPanel() {
  int column = 0;
  int line = 0;
  caretPosition(column, line);
  setCaretPanelText(QString::number(column + 1) + QStringLiteral(" : ") + QString::number(line + 1));
}

void MainWindow::setCaretPanelText(const QString& text) {
  // 75 pixels hold "column : line" up to a few thousand lines in this font.
  // Beyond that the panel widens to hold the numbers whole, and stays so
  // wide: a panel that breathed with every key would shift the file name.
  const int needed = caretPanel_->fontMetrics().horizontalAdvance(text) + 2 * caretPanel_->frameWidth() +
                     caretPanel_->fontMetrics().horizontalAdvance(QLatin1Char('x'));
  if (needed > caretPanel_->width()) caretPanel_->setFixedWidth(needed);
  caretPanel_->setText(text);
}

void MainWindow::onEditorMouseDown() { updateCaretPanel(); }
void MainWindow::onEditorMouseUp() { updateCaretPanel(); }
void MainWindow::onEditorKeyUp() { updateCaretPanel(); }

void MainWindow::sortEditorText(kelvaro::SortOrder order) {
  // A text of well-formed UTF-8 is sorted where the editor holds it, and the
  // result comes in the editor's own form: no UTF-16 copy of the whole. The
  // setters compare the result with the text once, doing nothing when equal.
  if (editor_->replaceUtf8Text(
          [order](std::string_view text) { return kelvaro::SortUtf8Text(text, {.order = order}); }))
    return;
  editor_->setWholeText(kelvaro::SortText(editor_->wholeText(), {.order = order}));
}

void MainWindow::sortAscending() {
  const BusyWork busy(this);
  sortEditorText(kelvaro::SortOrder::Ascending);
}

void MainWindow::sortDescending() {
  const BusyWork busy(this);
  sortEditorText(kelvaro::SortOrder::Descending);
}

void MainWindow::showHelp() {
  // The help file of the current folder of this moment, when the desktop
  // has a viewer for it; else the installed page in the browser; else a
  // message that says where the manual is.
  const QString local = QDir::current().absoluteFilePath(QStringLiteral("Kelvaro.HLP"));
  if (QFileInfo::exists(local) && QDesktopServices::openUrl(QUrl::fromLocalFile(local))) return;
  const QString page = InstalledHelpPage();
  if (!page.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(page))) return;
  QMessageBox box(QMessageBox::Information, QStringLiteral("Kelvaro"), kNoHelp, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("noHelpBox"));
  box.exec();
}

void MainWindow::showAbout() {
  AboutBox box(this);
  box.setWindowTitle(windowTitle());
  box.exec();
}

// --- documents --------------------------------------------------------------

void MainWindow::connectDocumentEvents() {
  // Served by the event loop once the window is shown.
  QMetaObject::invokeMethod(
      this, [this] { Application::guarded([this] { openStartupFile(); }); }, Qt::QueuedConnection);
  connect(editor_, &Editor::urlsDropped, this,
          [this](const QList<QUrl>& urls) { Application::guarded([this, &urls] { openDroppedFiles(urls); }); });
  editor_->setAcceptDrops(true);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
      if (!sessionEnding(manager.allowsInteraction())) manager.cancel();
      manager.release();
    });
}

void MainWindow::disconnectDocumentEvents() {
  editor_->setAcceptDrops(false);
  disconnect(editor_, &Editor::urlsDropped, this, nullptr);
  if (QCoreApplication* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
}

bool MainWindow::maybeSave() {
  if (!modified_) return true;
  if (!saveQuestion_) saveQuestion_ = new SaveQuestion(this);
  switch (saveQuestion_->ask(this)) {
    case SaveQuestion::Answer::Yes:
      saveDocumentAs();  // a failed save throws and ends the caller too
      return !modified_;
    case SaveQuestion::Answer::No: return true;
    case SaveQuestion::Answer::Cancel: break;
  }
  return false;
}

void MainWindow::offerInterruptedSave(const QString& fileName) {
  const auto found = kelvaro::FindInterruptedSave(U16(fileName));
  if (!found) return;
  const QString backup = QString::fromStdU16String(kelvaro::FileNameFromBytes(found->backup));
  QMessageBox box(QMessageBox::Question, QStringLiteral("Speichern wurde unterbrochen"),
                  QStringLiteral("Das letzte Speichern von \u201E%1\u201C wurde unterbrochen. Die alte Liste ist "
                                 "in \u201E%2\u201C gesichert.\n\nMöchten Sie die alte Liste wiederherstellen?")
                      .arg(fileName, backup),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("restoreQuestion"));
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
  yes->setObjectName(QStringLiteral("yesButton"));
  QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
  no->setObjectName(QStringLiteral("noButton"));
  // Nothing changes unless the user says so: the file may hold the new list complete.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  if (box.clickedButton() != yes) return;
  const BusyWork busy(this);
  kelvaro::RestoreInterruptedSave(U16(fileName), *found);
}

void MainWindow::openDocument(const QString& fileName, const std::string& encoding) {
  offerInterruptedSave(fileName);
  {
    const BusyWork busy(this);
    editorFile_->load(U16(fileName), encoding);  // nothing below happens when it throws
  }
  editor_->emptyUndoBuffer();
  modified_ = false;  // the load's own change notification set it
  openDialogName_ = fileName;
  saveDialogName_ = fileName;
  documentName_ = fileName;
  QString panel = QFileInfo(fileName).fileName();
  if (const FileEncoding* named = FindFileEncoding(editorFile_->readIn()))
    panel += QStringLiteral(" \u2013 ") + QString::fromLatin1(named->shortName);
  fileNamePanel_->setText(panel);
  editor_->setAccessibleName(QFileInfo(fileName).fileName());
  checkEncodingEntry();
  encodingMenu_->menuAction()->setEnabled(true);
  showEditor();
}

void MainWindow::reopenInEncoding(const std::string& encoding) {
  // The check moves only once the file has been read in the new encoding.
  checkEncodingEntry();
  if (documentName_.isEmpty() || !maybeSave()) return;
  openDocument(documentName_, encoding);
}

void MainWindow::checkEncodingEntry() {
  const QString current = QString::fromStdString(editorFile_->readIn());
  for (QAction* entry : encodingEntries_->actions()) entry->setChecked(entry->data().toString() == current);
}

QString MainWindow::runFileDialog(FileDialogRole role, QString& name) {
  // A dialog of its own for each showing: one kept from an earlier showing
  // keeps its completion list, which then stays up over the editor and takes
  // the next keys.
  const bool opening = role == FileDialogRole::Open;
  QFileDialog dialog(this, opening ? QStringLiteral("Datei öffnen") : QStringLiteral("Datei speichern"));
  dialog.setObjectName(opening ? QStringLiteral("openDialog") : QStringLiteral("saveDialog"));
  // Qt's own dialog: German like the rest of the window, and nothing of it
  // is kept anywhere after the program ends.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(opening ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);  // save asks before overwriting
  dialog.setFileMode(opening ? QFileDialog::ExistingFile : QFileDialog::AnyFile);     // the file and its folder exist
  dialog.setDefaultSuffix(QString());
  dialog.installEventFilter(this);  // its questions name files: plain text
  // Size, type and date are shown whole, however wide the dialog; the name
  // takes the rest.
  if (auto* details = dialog.findChild<QTreeView*>()) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  if (!name.isEmpty()) {
    const QFileInfo info(name);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return {};
  name = chosen.front();
  // As with the system's own file dialogs, the chosen file's folder becomes
  // the current one; the help file is looked for there.
  QDir::setCurrent(QFileInfo(name).absolutePath());
  return name;
}

void MainWindow::saveDocumentAs() {
  const QString fileName = runFileDialog(FileDialogRole::Save, saveDialogName_);
  if (fileName.isEmpty()) return;
  {
    const BusyWork busy(this);
    editorFile_->save(U16(fileName));
  }
  modified_ = false;
}

void MainWindow::newDocument() {
  if (maybeSave()) {
    editor_->emptyUndoBuffer();
    editor_->clearWithoutNotify();
    modified_ = false;
    openDialogName_.clear();
    saveDialogName_.clear();
    documentName_.clear();
    encodingMenu_->menuAction()->setEnabled(false);
    setCaretPanelText(QStringLiteral("1 : 1"));
    fileNamePanel_->clear();
    editor_->setAccessibleName(QStringLiteral("Liste"));
  }
  showEditor();
}

void MainWindow::open() {
  if (!maybeSave()) return;
  const QString fileName = runFileDialog(FileDialogRole::Open, openDialogName_);
  if (!fileName.isEmpty()) openDocument(fileName);
}

void MainWindow::saveAs() { saveDocumentAs(); }

void MainWindow::exitProgram() { close(); }

bool MainWindow::mayClose() { return maybeSave(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // A failed save inside the question is shown here and keeps the window.
  bool closes = false;
  Application::guarded([this, &closes] { closes = mayClose(); });
  event->setAccepted(closes);
}

bool MainWindow::sessionEnding(bool mayAsk) {
  // Without leave to ask, a modified text stops the session from ending.
  if (!mayAsk) return !modified_;
  bool mayEnd = false;
  Application::guarded([this, &mayEnd] { mayEnd = mayClose(); });
  return mayEnd;
}

bool MainWindow::isExistingFile(const QString& fileName) {
  if (fileName.isEmpty() || fileName.contains(QChar(u'\0'))) return false;
  struct stat st {};
  const std::string bytes = kelvaro::FileNameToBytes(U16(fileName));
  return ::stat(bytes.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // follows links
}

void MainWindow::openStartupFile() {
  // No question: this runs before the user could change anything.
  if (arguments_.size() != 1 || !isExistingFile(arguments_.front())) return;
  // A big file takes a while to load: into a window that is drawn already,
  // not one the window system shows black until the load is done. So wait
  // for the window's first showing on the screen, a second at the most.
  QWindow* window = windowHandle();
  if (window && isVisible() && !isMinimized() && !window->isExposed()) {
    window->installEventFilter(this);
    startupFileWaits_ = true;
    QTimer::singleShot(1000, this, [this] { openWaitingStartupFile(); });
    return;
  }
  openDocument(arguments_.front());
}

void MainWindow::openWaitingStartupFile() {
  if (!startupFileWaits_) return;
  startupFileWaits_ = false;
  if (QWindow* window = windowHandle()) window->removeEventFilter(this);
  Application::guarded([this] { openDocument(arguments_.front()); });
}

void MainWindow::openDroppedFiles(const QList<QUrl>& urls) {
  if (urls.size() != 1) return;
  const QUrl& url = urls.front();
  if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) return;
  // The name's own bytes, also when they are not UTF-8.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const std::u16string name =
      kelvaro::FileNameFromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  const QString fileName = QString::fromStdU16String(name);
  if (isExistingFile(fileName) && maybeSave()) openDocument(fileName);
}

// --- editing ----------------------------------------------------------------

void MainWindow::onTextChanged() {
  // Every change counts, also in a list that was typed rather than loaded:
  // the question then protects it too.
  modified_ = true;
  updateCommandStates();
}

void MainWindow::updateCommandStates() {
  selectAllAction_->setEnabled(!editor_->isEmpty());
  undoAction_->setEnabled(editor_->canUndo());
  cutAction_->setEnabled(editor_->selLength() > 0);
  copyAction_->setEnabled(editor_->selLength() > 0);
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  pasteAction_->setEnabled(clip && clip->hasText());
  sortAscendingAction_->setEnabled(editor_->lineCountForSort() > 1);
  sortDescendingAction_->setEnabled(editor_->lineCountForSort() > 1);
}

void MainWindow::undo() {
  const BusyWork busy(this);
  editor_->undoOnce();
}

void MainWindow::cut() {
  const BusyWork busy(this);
  editor_->cutSelection();
}
void MainWindow::copy() { editor_->copySelection(); }
void MainWindow::paste() {
  const BusyWork busy(this);
  editor_->pasteClipboard();
}

void MainWindow::selectAll() {
  editor_->selectEverything();
  cutAction_->setEnabled(editor_->selLength() > 0);
  copyAction_->setEnabled(editor_->selLength() > 0);
}

void MainWindow::chooseFont() {
  EditorFont font = editor_->editorFont();
  if (fontDialog_->execute(font)) editor_->setEditorFont(font);
}
