/*
 * Applies a single application-wide look: the Fusion style plus a light blue-grey palette, both
 * set on QApplication, so a QApplication must already exist when this runs.
 */
#include "folio/qt/style.hpp"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace folio::qt {

// The colours picdesk's windows were given first; every Folio window shares them.
void ApplyFolioStyle() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Roles not set here keep the values of a default-constructed QPalette; WindowText and
    // ButtonText share the same dark colour.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 241, 247));
    palette.setColor(QPalette::WindowText, QColor(30, 40, 55));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(228, 236, 246));
    palette.setColor(QPalette::Button, QColor(222, 231, 242));
    palette.setColor(QPalette::ButtonText, QColor(30, 40, 55));
    palette.setColor(QPalette::Highlight, QColor(70, 120, 190));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QApplication::setPalette(palette);
}

}  // namespace folio::qt
