// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the editor's own sources only: an operation that collects its text
// changes into one changed(), sent when the outermost operation ends.
//
//   void Editor::inputMethodEvent(QInputMethodEvent* e) {
//     Batch batch(*this);                  // the changes of the input ...
//     QsciScintilla::inputMethodEvent(e);
//   }                                      // ... told once, here
//
// Inside an operation only the notices that come before each change are
// asked for: QScintilla answers every notice of a change made with work for
// assistive tools that grows with the change's distance from the start of
// the text, which would make every key cost more the further down the caret is.

#include "app/Editor.h"

class Editor::Batch {
 public:
  explicit Batch(Editor& m);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  Editor& m_;
};
