#pragma once
// The main window: the editor, the menu and its commands, the splash picture
// that stands in the editor's place until the editor is first shown, the
// timer that shows it at the latest after 15 seconds, and the caret display.
//
//   TMainForm MainForm(arguments);  // splash state, fixed size, timer running
//   MainForm.show();                // then the file named by arguments opens
//   MainForm.ShowEditor();          // editor state: resizable, editor focused
//
// The document: Modified is set by every change of the text and cleared by
// a load, a save and New; QuerySaveChanges asks before any of New, Open, a
// drop or closing throws a modified text away.

#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "lines/SortText.h"

class QAction;
class QEvent;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class FontDialog;
class Memo;
class MemoLines;
class QCloseEvent;
class TFormConfirmSave;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // arguments: the command line after the program name and Qt's options.
  explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The area below the menu bar during the splash: picture and status bar.
  static constexpr QSize kSplashContent{472, 508};
  // The smallest area below the menu bar once the editor is shown.
  static constexpr QSize kMinimumContent{232, 94};

  QLabel* Image1;
  Memo* memo;
  std::unique_ptr<MemoLines> Lines;  // the editor's files
  QStatusBar* StatusBar;
  QLabel* Panel0;  // caret position
  QLabel* Panel1;  // file name
  QFileDialog* dlgOpen;
  QFileDialog* dlgSave;
  // The current document's name as each file dialog proposes it.
  QString dlgOpenFileName;
  QString dlgSaveFileName;
  FontDialog* dlgFont;
  QTimer* Timer;

  // The commands, in the order of the command list. Their shortcuts act
  // only through the menu entries below.
  QAction* acUndo;
  QAction* acNew;
  QAction* acOpen;
  QAction* acSaveAs;
  QAction* acSelAll;
  QAction* acCut;
  QAction* acCopy;
  QAction* acPaste;
  QAction* acExit;
  QAction* acSort;
  QAction* acSortDesc;
  QAction* acFont;
  QAction* acHelp;
  QAction* acAbout;
  QList<QAction*> ActionList1;

  // The menu. An entry bound to a command shows its caption and enabled
  // state and runs it; it has its own shortcut or else the command's.
  QMenu* Datei1;
  QMenu* Bearbeiten1;
  QMenu* Format1;
  QMenu* Daten1;
  QMenu* Hilfe1;

  // The save question, made once by the program entry (or on first use).
  TFormConfirmSave* FormConfirmSave = nullptr;

  QStringList CommandLine;
  bool Modified = false;
  bool FileLoaded = false;

  void ShowEditor();

  // Documents. Errors (a failed load or save) are thrown and end the caller.
  bool QuerySaveChanges();  // true: the text may go; false: stop
  void OpenDocument(const QString& fileName);
  void SaveDocumentAs();
  bool FormClose();  // false keeps the window open
  // The end of the desktop session: true lets it end. Asks only when it may.
  bool SessionEnding(bool mayAsk);
  void HandleStartupMessage();
  void HandleDroppedFiles(const QList<QUrl>& urls);
  // A regular file, or a link to one, under exactly this name.
  static bool IsExistingFile(const QString& fileName);

  void GetCaretPosition(int& column, int& line) const;
  void UpdateCaretPanel();

 public slots:
  void acUndoExecute();
  void acNewExecute();
  void acOpenExecute();
  void acSaveAsExecute();
  void acSelAllExecute();
  void acCutExecute();
  void acCopyExecute();
  void acPasteExecute();
  void acExitExecute();
  void acSortExecute();
  void acSortDescExecute();
  void acFontExecute();
  void acHelpExecute();
  void acAboutExecute();

  void TimerTimer();
  void memoChange();
  void memoMouseDown();
  void memoMouseUp();
  void memoKeyUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MakeCommand(const char* name, const char* category, const QString& caption,
                       const QKeySequence& shortcut, bool enabled, void (TMainForm::*handler)());
  QAction* MakeEntry(QMenu* menu, const char* name, QAction* command,
                     const QKeySequence& ownShortcut = {});
  QMenu* MakeMenu(const char* name, const QString& caption);
  void AssignAccessKeys(const QList<QAction*>& entries);
  QAction* EntryForKey(const QKeyEvent* key) const;
  void SortEditorText(kelvaro::SortOrder order);
  void FormCreate();
  void FormDestroy();
  // Shows a file dialog starting at name; the chosen name, or empty.
  QString RunFileDialog(QFileDialog* dialog, QString& name);
  void UpdateEditStates();

  QList<QAction*> shortcutEntries_;
  bool splash_ = true;
};
