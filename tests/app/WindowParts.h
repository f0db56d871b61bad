// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window's parts, found by their object names as Qt tests find widgets.
//
//   Part<QLabel>(window, "caretPanel")->text();  // "1 : 1"
//   FireTimer(window);                           // as the 15-second timer does

#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

template <class T = QObject>
T* Part(const QObject& window, const char* name) {
  T* part = window.findChild<T*>(QString::fromLatin1(name));
  if (part == nullptr) qFatal("no part named %s", name);
  return part;
}

inline void FireTimer(const QObject& window) {
  QMetaObject::invokeMethod(Part<QTimer>(window, "timer"), "timeout", Qt::DirectConnection);
}

// Whether the window names a file that it opened: only an open shows a name.
inline bool NamesAFile(const QObject& window) { return !Part<QLabel>(window, "fileNamePanel")->text().isEmpty(); }
