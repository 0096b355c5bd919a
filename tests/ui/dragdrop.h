// dragdrop.h - a drag and drop as the user makes it, for the window tests.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

// Sends a drag of data onto widget at at and drops it there; whether the
// drag was taken on entering, moving and dropping.
inline bool DragAndDrop(QWidget* widget, const QMimeData& data, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  return move.isAccepted() && drop.isAccepted();
}

inline bool DragAndDrop(QWidget* widget, const QMimeData& data) {
  return DragAndDrop(widget, data, widget->rect().center());
}
