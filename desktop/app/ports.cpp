/*
 * Provides the Qt implementation of DialogPort, made of message boxes and file dialogs that all
 * use the product title as caption. Dialogs() returns it unless SetDialogs has installed another
 * port. QtFilterFromPairs turns the tool's pipe-separated filter strings into Qt's file-dialog
 * form.
 */
#include "ports.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "texts.hpp"

namespace picdesk {
namespace {

class QtDialogs final : public DialogPort {
  public:
    void Warn(QWidget* parent, const QString& text) override {
        QMessageBox::warning(parent, texts::kProductTitle, text, QMessageBox::Ok);
    }
    void Inform(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, texts::kProductTitle, text, QMessageBox::Ok);
    }
    void Plain(QWidget* parent, const QString& text) override {
        // The box is built directly because the static QMessageBox helpers used above always set
        // an icon.
        QMessageBox box(QMessageBox::NoIcon, texts::kProductTitle, text, QMessageBox::Ok, parent);
        box.exec();
    }
    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, texts::kProductTitle, text, QMessageBox::Ok);
    }
    QString PickFolder(QWidget* parent, const QString& title) override {
        return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    }
    QStringList PickFiles(QWidget* parent, const QString& qtFilter) override {
        return QFileDialog::getOpenFileNames(parent, QString(), QString(), qtFilter);
    }
    void Beep() override { QApplication::beep(); }
};

// A function-local static is created on first use and lives until exit.
QtDialogs& QtPort() {
    static QtDialogs port;
    return port;
}

// Null means the Qt port; set only through SetDialogs.
DialogPort* current = nullptr;

}  // namespace

DialogPort& Dialogs() { return current ? *current : QtPort(); }

void SetDialogs(DialogPort* port) { current = port; }

QString QtFilterFromPairs(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Example: "All|*.jpg;*.gif|*.bmp|*.bmp" gives "All (*.jpg *.gif);;*.bmp (*.bmp)". A trailing
    // description without patterns is dropped, and an empty string gives "".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace picdesk
