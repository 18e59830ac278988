/*
 * Counts nested wait-cursor requests in a file-level counter; only the first push and the last pop
 * touch Qt's override cursor, and an unmatched false at depth zero is ignored.
 */
#include "folio/qt/wait_cursor.hpp"

#include <QCursor>
#include <QGuiApplication>

namespace folio::qt {

namespace {
int depth = 0;
}

void SetWaitCursor(bool on) {
    if (on) {
        if (depth++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (depth > 0 && --depth == 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

int WaitCursorDepth() { return depth; }

}  // namespace folio::qt
