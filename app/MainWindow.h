// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the editor, the menu and its commands, the splash picture
// that stands in the editor's place until the editor is first shown, the
// timer that shows it at the latest after 15 seconds, and the caret display.
//
//   MainWindow window(arguments);  // splash state, fixed size, timer running
//   window.show();                 // then the file named by arguments opens
//   window.showEditor();           // editor state: resizable, editor focused
//
// The document: isModified() is set by every change of the text and cleared
// by a load, a save and New; maybeSave() asks before any of New, Open, a
// drop, reading the file again in another encoding or closing throws a
// modified text away.
//
// Its widgets and commands carry object names for findChild: "editor",
// "splash", "caretPanel", "fileNamePanel", "fontDialog", "timer", the
// commands "newAction" ... "aboutAction", the menus "fileMenu" ...
// "helpMenu", and while one is shown the file dialog "openDialog" or
// "saveDialog". The submenu "encodingMenu" of "fileMenu" reads the loaded
// file again in another encoding: its entries, named "encodingEntry" (in
// the submenus "encodingGroup" too), hold the code page as data(), empty
// for the locale's rule ("Automatisch").

#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <string>

#include "lines/SortText.h"

class QAction;
class QActionGroup;
class QCloseEvent;
class QEvent;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class Editor;
class EditorFile;
class FontDialog;
class SaveQuestion;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // arguments: the command line after the program name and Qt's options.
  explicit MainWindow(const QStringList& arguments = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The area below the menu bar during the splash: picture and status bar.
  static constexpr QSize kSplashContent{472, 508};
  // The smallest area below the menu bar once the editor is shown.
  static constexpr QSize kMinimumContent{232, 94};

  Editor* editor() const { return editor_; }
  EditorFile& editorFile() const { return *editorFile_; }
  // The commands, in the order of the command list. Their shortcuts act
  // only through the menu entries.
  const QList<QAction*>& commands() const { return commands_; }

  // The save question, made once by the program entry (or on first use).
  void setSaveQuestion(SaveQuestion* question) { saveQuestion_ = question; }

  bool isModified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }
  // The current document's name as each file dialog proposes it.
  const QString& openDialogName() const { return openDialogName_; }
  const QString& saveDialogName() const { return saveDialogName_; }

  void showEditor();

  // Documents. Errors (a failed load or save) are thrown and end the caller.
  bool maybeSave();  // true: the text may go; false: stop
  // encoding: the code page an 8-bit file is read in; empty: the locale's rule.
  void openDocument(const QString& fileName, const std::string& encoding = {});
  // Where an interrupted save left a copy of the old list, asks whether to
  // put it back, and does so (FileError when that fails).
  void offerInterruptedSave(const QString& fileName);
  // The loaded file read again in encoding, after the save question.
  void reopenInEncoding(const std::string& encoding);
  void saveDocumentAs();
  // The end of the desktop session: true lets it end. Asks only when it may.
  bool sessionEnding(bool mayAsk);
  // A regular file, or a link to one, under exactly this name.
  static bool isExistingFile(const QString& fileName);

  // The commands' handlers.
  void undo();
  void newDocument();
  void open();
  void saveAs();
  void selectAll();
  void cut();
  void copy();
  void paste();
  void exitProgram();
  void sortAscending();
  void sortDescending();
  void chooseFont();
  void showHelp();
  void showAbout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // The constructor's steps, in order.
  void setUpWindow();
  void createClientArea();
  void createSplash(QWidget* client, QGridLayout* grid);
  void createEditor(QWidget* client, QGridLayout* grid);
  void createStatusBar();
  void createFontDialog();
  void createActions();
  void createMenus();
  void createEncodingMenu();
  void connectEditor();
  void createTimer();
  QAction* makeCommand(const char* name, const char* category, const QString& caption, const QKeySequence& shortcut,
                       bool enabled, void (MainWindow::*handler)());
  QAction* makeEntry(QMenu* menu, const char* name, QAction* command, const QKeySequence& ownShortcut = {});
  QMenu* makeMenu(const char* name, const QString& caption);
  void assignAccessKeys(const QList<QAction*>& entries);
  QAction* entryForKey(const QKeyEvent* key) const;
  void sortEditorText(kelvaro::SortOrder order);
  void connectDocumentEvents();
  void disconnectDocumentEvents();
  bool mayClose();  // false keeps the window open
  void fitSplashToScreen();
  void openStartupFile();
  void openWaitingStartupFile();
  void openDroppedFiles(const QList<QUrl>& urls);
  enum class FileDialogRole { Open, Save };
  // Shows a file dialog starting at name; the chosen name, or empty.
  QString runFileDialog(FileDialogRole role, QString& name);
  void caretPosition(int& column, int& line) const;
  void updateCaretPanel();
  void setCaretPanelText(const QString& text);
  void updateCommandStates();
  void checkEncodingEntry();

  void onTimer();
  void onTextChanged();
  void onEditorMouseDown();
  void onEditorMouseUp();
  void onEditorKeyUp();

  QLabel* splash_;
  Editor* editor_;
  std::unique_ptr<EditorFile> editorFile_;
  QStatusBar* statusBar_;
  QLabel* caretPanel_;
  QLabel* fileNamePanel_;
  QString openDialogName_;
  QString saveDialogName_;
  QString documentName_;  // the file loaded last; empty after New
  FontDialog* fontDialog_;
  QTimer* timer_;

  QAction* undoAction_;
  QAction* newAction_;
  QAction* openAction_;
  QAction* saveAsAction_;
  QAction* selectAllAction_;
  QAction* cutAction_;
  QAction* copyAction_;
  QAction* pasteAction_;
  QAction* exitAction_;
  QAction* sortAscendingAction_;
  QAction* sortDescendingAction_;
  QAction* fontAction_;
  QAction* helpAction_;
  QAction* aboutAction_;
  QList<QAction*> commands_;

  QMenu* fileMenu_;
  QMenu* editMenu_;
  QMenu* formatMenu_;
  QMenu* dataMenu_;
  QMenu* helpMenu_;
  QMenu* encodingMenu_;
  QActionGroup* encodingEntries_;

  SaveQuestion* saveQuestion_ = nullptr;
  QStringList arguments_;
  bool modified_ = false;
  QList<QAction*> shortcutEntries_;
  bool splashShown_ = true;
  bool startupFileWaits_ = false;  // for the window's first showing
};
