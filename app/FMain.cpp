#include "app/FMain.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <stdexcept>
#include <string>

#include "app/Application.h"
#include "app/FAbout.h"
#include "app/FConfirmSave.h"
#include "app/FontDialog.h"
#include "app/Memo.h"
#include "app/MemoLines.h"
#include "textfile/TextFile.h"

namespace {

// "MS Sans Serif" and "Arial Unicode MS" stand in as a face that covers
// most of Unicode.
const QString kFace = QStringLiteral("DejaVu Sans");
const char* const kCaption = "caption";  // an entry's caption before access keys

std::u16string U16(const QString& s) { return s.toStdU16String(); }

QKeySequence KeyOf(const QKeyEvent* key) {
  return QKeySequence(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier,
                                      static_cast<Qt::Key>(key->key())));
}

}  // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), CommandLine(arguments) {
  InitResources();
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("kelvaro"));
  setFont(QFont(kFace, 8));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  auto* grid = new QGridLayout(client);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  Image1 = new QLabel(client);
  Image1->setObjectName(QStringLiteral("Image1"));
  const QPixmap splash(QStringLiteral(":/splash.bmp"));
  Image1->setPixmap(splash);
  Image1->setFixedSize(splash.isNull() ? QSize(472, 488) : splash.size());
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(Image1, 0, 0, Qt::AlignLeft | Qt::AlignTop);

  memo = new Memo(client);
  memo->setObjectName(QStringLiteral("memo"));
  EditorFont memoFont;
  memoFont.face = kFace;
  memoFont.pointSize = 9;
  memoFont.color = palette().color(QPalette::WindowText);
  memo->setEditorFont(memoFont);
  memo->setVisible(false);
  grid->addWidget(memo, 0, 0);
  setCentralWidget(client);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFont(QApplication::font("QStatusBar"));
  StatusBar->setFixedHeight(19);
  StatusBar->setSizeGripEnabled(true);
  Panel0 = new QLabel(QStringLiteral("1 : 1"), StatusBar);
  Panel0->setObjectName(QStringLiteral("Panel0"));
  Panel0->setFixedWidth(75);
  Panel0->setAlignment(Qt::AlignCenter);
  Panel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1 = new QLabel(StatusBar);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setTextFormat(Qt::PlainText);  // a file name is never markup
  Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel1->setMinimumWidth(50);
  StatusBar->addWidget(Panel0);
  StatusBar->addWidget(Panel1, 1);
  setStatusBar(StatusBar);

  dlgOpen = new QFileDialog(this, QStringLiteral("Datei öffnen"));
  dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
  dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpen->setFileMode(QFileDialog::ExistingFile);  // the file and its folder exist
  dlgSave = new QFileDialog(this, QStringLiteral("Datei speichern"));
  dlgSave->setObjectName(QStringLiteral("dlgSave"));
  dlgSave->setAcceptMode(QFileDialog::AcceptSave);  // asks before overwriting
  dlgSave->setFileMode(QFileDialog::AnyFile);
  for (QFileDialog* d : {dlgOpen, dlgSave}) d->setDefaultSuffix(QString());
  Lines = std::make_unique<MemoLines>(*memo);
  dlgFont = new FontDialog(this);
  dlgFont->setObjectName(QStringLiteral("dlgFont"));

  // The command list.
  acUndo = MakeCommand("acUndo", "Edit", QStringLiteral("Rückgängig"), {}, false,
                       &TMainForm::acUndoExecute);
  acNew = MakeCommand("acNew", "File", QStringLiteral("Neu"), QKeySequence(Qt::CTRL | Qt::Key_N),
                      true, &TMainForm::acNewExecute);
  acOpen = MakeCommand("acOpen", "File", QStringLiteral("Ö&ffnen ..."), {}, true,
                       &TMainForm::acOpenExecute);
  acSaveAs = MakeCommand("acSaveAs", "File", QStringLiteral("Speichern &als ..."), {}, true,
                         &TMainForm::acSaveAsExecute);
  acSelAll = MakeCommand("acSelAll", "Edit", QStringLiteral("&Alles markieren"), {}, false,
                         &TMainForm::acSelAllExecute);
  acCut = MakeCommand("acCut", "Edit", QStringLiteral("Ausschneiden"), {}, false,
                      &TMainForm::acCutExecute);
  acCopy = MakeCommand("acCopy", "Edit", QStringLiteral("Kopieren"), {}, false,
                       &TMainForm::acCopyExecute);
  acPaste = MakeCommand("acPaste", "Edit", QStringLiteral("Einfügen"), {}, true,
                        &TMainForm::acPasteExecute);
  acExit = MakeCommand("acExit", "File", QStringLiteral("Beenden"), {}, true,
                       &TMainForm::acExitExecute);
  acSort = MakeCommand("acSort", "Data", QStringLiteral("Aufsteigend sortieren"),
                       QKeySequence(Qt::Key_F5), false, &TMainForm::acSortExecute);
  acSortDesc = MakeCommand("acSortDesc", "Data", QStringLiteral("Absteigend sortieren"),
                           QKeySequence(Qt::Key_F6), false, &TMainForm::acSortDescExecute);
  acFont = MakeCommand("acFont", "Format", QStringLiteral("Schriftart ..."),
                       QKeySequence(Qt::CTRL | Qt::Key_F), true, &TMainForm::acFontExecute);
  acHelp = MakeCommand("acHelp", "Help", QStringLiteral("Inhalt"), QKeySequence(Qt::Key_F1), true,
                       &TMainForm::acHelpExecute);
  acAbout = MakeCommand("acAbout", "Help", QStringLiteral("Über ..."), {}, true,
                        &TMainForm::acAboutExecute);

  // The menu tree.
  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  menuBar()->setFont(QApplication::font("QMenuBar"));
  Datei1 = MakeMenu("Datei1", QStringLiteral("Datei"));
  MakeEntry(Datei1, "Neu1", acNew);
  MakeEntry(Datei1, "ffnen1", acOpen, QKeySequence(Qt::CTRL | Qt::Key_O));
  MakeEntry(Datei1, "Speichernals1", acSaveAs, QKeySequence(Qt::CTRL | Qt::Key_S));
  Datei1->addSeparator()->setObjectName(QStringLiteral("N1"));
  MakeEntry(Datei1, "Beenden1", acExit);
  Bearbeiten1 = MakeMenu("Bearbeiten1", QStringLiteral("Bearbeiten"));
  MakeEntry(Bearbeiten1, "Rckgngig1", acUndo, QKeySequence(Qt::CTRL | Qt::Key_Z));
  Bearbeiten1->addSeparator()->setObjectName(QStringLiteral("N2"));
  MakeEntry(Bearbeiten1, "Ausschneiden1", acCut, QKeySequence(Qt::CTRL | Qt::Key_X));
  MakeEntry(Bearbeiten1, "Kopieren1", acCopy, QKeySequence(Qt::CTRL | Qt::Key_C));
  MakeEntry(Bearbeiten1, "Einfgen1", acPaste, QKeySequence(Qt::CTRL | Qt::Key_V));
  Bearbeiten1->addSeparator()->setObjectName(QStringLiteral("N4"));
  MakeEntry(Bearbeiten1, "Allesauswhlen1", acSelAll, QKeySequence(Qt::CTRL | Qt::Key_A));
  Format1 = MakeMenu("Format1", QStringLiteral("Format"));
  MakeEntry(Format1, "Schriftart1", acFont);
  Daten1 = MakeMenu("Daten1", QStringLiteral("Daten"));
  MakeEntry(Daten1, "Sortieren1", acSort);
  MakeEntry(Daten1, "Absteigendsortieren1", acSortDesc);
  Hilfe1 = MakeMenu("Hilfe1", QStringLiteral("Hilfe"));
  MakeEntry(Hilfe1, "Inhalt1", acHelp);
  MakeEntry(Hilfe1, "ber1", acAbout);
  AssignAccessKeys(menuBar()->actions());
  for (QMenu* m : {Datei1, Bearbeiten1, Format1, Daten1, Hilfe1}) AssignAccessKeys(m->actions());

  // The editor: its events, and the command keys, which it must never see.
  connect(memo, &Memo::changed, this, [this] { Application::Guarded([this] { memoChange(); }); });
  connect(memo, &Memo::mouseDown, this, &TMainForm::memoMouseDown);
  connect(memo, &Memo::mouseUp, this, &TMainForm::memoMouseUp);
  connect(memo, &Memo::keyUp, this, &TMainForm::memoKeyUp);
  memo->installEventFilter(this);
  if (memo->viewport()) memo->viewport()->installEventFilter(this);
  FormCreate();

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(15000);
  connect(Timer, &QTimer::timeout, this, [this] { Application::Guarded([this] { TimerTimer(); }); });
  Timer->start();
  if (!Timer->isActive()) throw std::runtime_error("Not enough timers available");

  // Splash state: the area below the menu bar is fixed, picture over status bar.
  setFixedSize(kSplashContent + QSize(0, menuBar()->sizeHint().height()));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() {
  FormDestroy();
  // The editor goes before the window; its events must not reach a half-gone window.
  memo->removeEventFilter(this);
  if (memo->viewport()) memo->viewport()->removeEventFilter(this);
  disconnect(memo, nullptr, this, nullptr);
}

QAction* TMainForm::MakeCommand(const char* name, const char* category, const QString& caption,
                                const QKeySequence& shortcut, bool enabled,
                                void (TMainForm::*handler)()) {
  auto* command = new QAction(caption, this);
  command->setObjectName(QString::fromLatin1(name));
  command->setProperty("category", QString::fromLatin1(category));
  command->setShortcut(shortcut);
  command->setEnabled(enabled);
  connect(command, &QAction::triggered, this,
          [this, handler] { Application::Guarded([this, handler] { (this->*handler)(); }); });
  ActionList1.append(command);
  return command;
}

QMenu* TMainForm::MakeMenu(const char* name, const QString& caption) {
  QMenu* menu = menuBar()->addMenu(caption);
  menu->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setProperty(kCaption, caption);
  return menu;
}

QAction* TMainForm::MakeEntry(QMenu* menu, const char* name, QAction* command,
                              const QKeySequence& ownShortcut) {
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
      AssignAccessKeys(menu->actions());
    }
  });
  if (!entry->shortcut().isEmpty()) shortcutEntries_.append(entry);
  return entry;
}

void TMainForm::AssignAccessKeys(const QList<QAction*>& entries) {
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

QAction* TMainForm::EntryForKey(const QKeyEvent* key) const {
  const QKeySequence pressed = KeyOf(key);
  for (QAction* entry : shortcutEntries_)
    if (entry->shortcut() == pressed) return entry;
  return nullptr;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The editor would take Ctrl+C and the like itself. Claim every command
  // key from it: run the command when enabled, swallow the key otherwise.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (QAction* entry = EntryForKey(key)) {
      key->accept();
      if (event->type() == QEvent::KeyPress && entry->isEnabled()) entry->trigger();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ShowEditor() {
  memo->setVisible(true);
  if (memo->isEnabled()) memo->setFocus(Qt::OtherFocusReason);
  Image1->setVisible(false);
  if (!splash_) return;
  splash_ = false;
  setMinimumSize(kMinimumContent + QSize(0, menuBar()->height()));
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TMainForm::TimerTimer() { ShowEditor(); }

void TMainForm::GetCaretPosition(int& column, int& line) const {
  const int start = memo->selStart();
  line = memo->lineFromPosition(start);
  column = memo->selStart() - memo->lineStart(line);
}

void TMainForm::UpdateCaretPanel() {
  int column = 0;
  int line = 0;
  GetCaretPosition(column, line);
  Panel0->setText(QString::number(column + 1) + QStringLiteral(" : ") + QString::number(line + 1));
}

void TMainForm::memoMouseDown() { UpdateCaretPanel(); }
void TMainForm::memoMouseUp() { UpdateCaretPanel(); }
void TMainForm::memoKeyUp() { UpdateCaretPanel(); }

void TMainForm::SortEditorText(kelvaro::SortOrder order) {
  const std::u16string text = memo->wholeText();
  const std::u16string sorted = kelvaro::SortText(text, order);
  if (sorted != text) memo->setWholeText(sorted);
}

void TMainForm::acSortExecute() { SortEditorText(kelvaro::SortOrder::Ascending); }
void TMainForm::acSortDescExecute() { SortEditorText(kelvaro::SortOrder::Descending); }

void TMainForm::acHelpExecute() {
  // Resolved against the current folder of this moment; the opener reports
  // its own failures.
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Kelvaro.HLP"))));
}

void TMainForm::acAboutExecute() {
  TAboutForm box(this);
  box.setWindowTitle(windowTitle());
  box.exec();
}

// --- documents --------------------------------------------------------------

void TMainForm::FormCreate() {
  // Served by the event loop once the window is shown.
  QMetaObject::invokeMethod(
      this, [this] { Application::Guarded([this] { HandleStartupMessage(); }); },
      Qt::QueuedConnection);
  connect(memo, &Memo::urlsDropped, this, [this](const QList<QUrl>& urls) {
    Application::Guarded([this, &urls] { HandleDroppedFiles(urls); });
  });
  memo->setAcceptDrops(true);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
      if (!SessionEnding(manager.allowsInteraction())) manager.cancel();
      manager.release();
    });
}

void TMainForm::FormDestroy() {
  memo->setAcceptDrops(false);
  disconnect(memo, &Memo::urlsDropped, this, nullptr);
  if (QCoreApplication* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
}

bool TMainForm::QuerySaveChanges() {
  if (!Modified) return true;
  if (!FormConfirmSave) FormConfirmSave = new TFormConfirmSave(this);
  switch (FormConfirmSave->ask(this)) {
    case TFormConfirmSave::Answer::Yes:
      SaveDocumentAs();  // a failed save throws and ends the caller too
      return !Modified;
    case TFormConfirmSave::Answer::No:
      return true;
    case TFormConfirmSave::Answer::Cancel:
      break;
  }
  return false;
}

void TMainForm::OpenDocument(const QString& fileName) {
  Lines->LoadTextFile(U16(fileName));  // nothing below happens when it throws
  memo->emptyUndoBuffer();
  Modified = false;  // the load's own change notification set it
  FileLoaded = true;
  dlgOpenFileName = fileName;
  dlgSaveFileName = fileName;
  Panel1->setText(QFileInfo(fileName).fileName());
  ShowEditor();
}

QString TMainForm::RunFileDialog(QFileDialog* dialog, QString& name) {
  if (name.isEmpty()) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
  } else {
    const QFileInfo info(name);
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
  }
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return {};
  name = chosen.front();
  // As with the system's own file dialogs, the chosen file's folder becomes
  // the current one; the help file is looked for there.
  QDir::setCurrent(QFileInfo(name).absolutePath());
  return name;
}

void TMainForm::SaveDocumentAs() {
  const QString fileName = RunFileDialog(dlgSave, dlgSaveFileName);
  if (fileName.isEmpty()) return;
  Lines->SaveTextFile(U16(fileName));
  Modified = false;
}

void TMainForm::acNewExecute() {
  if (QuerySaveChanges()) {
    memo->emptyUndoBuffer();
    memo->clearWithoutNotify();
    Modified = false;
    FileLoaded = false;
    dlgOpenFileName.clear();
    dlgSaveFileName.clear();
    Panel0->setText(QStringLiteral("1 : 1"));
    Panel1->clear();
  }
  ShowEditor();
}

void TMainForm::acOpenExecute() {
  if (!QuerySaveChanges()) return;
  const QString fileName = RunFileDialog(dlgOpen, dlgOpenFileName);
  if (!fileName.isEmpty()) OpenDocument(fileName);
}

void TMainForm::acSaveAsExecute() { SaveDocumentAs(); }

void TMainForm::acExitExecute() { close(); }

bool TMainForm::FormClose() { return QuerySaveChanges(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // A failed save inside the question is shown here and keeps the window.
  bool mayClose = false;
  Application::Guarded([this, &mayClose] { mayClose = FormClose(); });
  event->setAccepted(mayClose);
}

bool TMainForm::SessionEnding(bool mayAsk) {
  // Without leave to ask, a modified text stops the session from ending.
  if (!mayAsk) return !Modified;
  bool mayEnd = false;
  Application::Guarded([this, &mayEnd] { mayEnd = FormClose(); });
  return mayEnd;
}

bool TMainForm::IsExistingFile(const QString& fileName) {
  if (fileName.isEmpty() || fileName.contains(QChar(u'\0'))) return false;
  struct stat st {};
  const std::string bytes = kelvaro::FileNameToBytes(U16(fileName));
  return ::stat(bytes.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // follows links
}

void TMainForm::HandleStartupMessage() {
  // No question: this runs before the user could change anything.
  if (CommandLine.size() != 1 || !IsExistingFile(CommandLine.front())) return;
  OpenDocument(CommandLine.front());
}

void TMainForm::HandleDroppedFiles(const QList<QUrl>& urls) {
  if (urls.size() != 1) return;
  const QUrl& url = urls.front();
  if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
    return;
  // The name's own bytes, also when they are not UTF-8.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const std::u16string name =
      kelvaro::FileNameFromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  const QString fileName = QString::fromStdU16String(name);
  if (IsExistingFile(fileName) && QuerySaveChanges()) OpenDocument(fileName);
}

// --- editing ----------------------------------------------------------------

void TMainForm::memoChange() {
  // Every change counts, also in a list that was typed rather than loaded:
  // the question then protects it too.
  Modified = true;
  UpdateEditStates();
}

void TMainForm::UpdateEditStates() {
  acSelAll->setEnabled(!memo->isEmpty());
  acUndo->setEnabled(memo->canUndo());
  acCut->setEnabled(memo->selLength() > 0);
  acCopy->setEnabled(memo->selLength() > 0);
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  acPaste->setEnabled(clip && clip->hasText());
  acSort->setEnabled(memo->lineCountForSort() > 1);
  acSortDesc->setEnabled(memo->lineCountForSort() > 1);
}

void TMainForm::acUndoExecute() { memo->undoOnce(); }
void TMainForm::acCutExecute() { memo->cutSelection(); }
void TMainForm::acCopyExecute() { memo->copySelection(); }
void TMainForm::acPasteExecute() { memo->pasteClipboard(); }

void TMainForm::acSelAllExecute() {
  memo->selectEverything();
  acCut->setEnabled(memo->selLength() > 0);
  acCopy->setEnabled(memo->selLength() > 0);
}

void TMainForm::acFontExecute() {
  EditorFont font = memo->editorFont();
  if (dlgFont->execute(font)) memo->setEditorFont(font);
}
