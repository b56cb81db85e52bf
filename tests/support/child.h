#pragma once

#include <QObject>

// A widget of a page or window, found by the object name it was given (its member's name):
// what a test or a screen-reader tool sees. Null when there is none.
template <class T>
T* child(const QObject* owner, const char* name) {
  return owner->findChild<T*>(QString::fromLatin1(name));
}
