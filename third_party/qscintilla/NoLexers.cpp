// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for Scintilla's lexer catalogue (scintilla/src/Catalogue.cpp),
// which is left out with the lexers. QsciScintillaBase's constructor calls
// this to pull every lexer into the link; here there are none to pull.
//
//   Scintilla_LinkLexers();  // does nothing
#include "Scintilla.h"

int Scintilla_LinkLexers() { return 1; }
