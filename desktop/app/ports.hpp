// The desktop tool's way out to the user: message boxes and file pickers.
// The windows reach them only through DialogPort, so tests can answer them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace picdesk {

class DialogPort {
  public:
    virtual ~DialogPort() = default;
    // Modal warning with a warning sign and one OK button.
    virtual void Warn(QWidget* parent, const QString& text) = 0;
    // Modal information with one OK button.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    // Plain message box (no sign), one OK button.
    virtual void Plain(QWidget* parent, const QString& text) = 0;
    // Error display for failures of the compression step.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // A folder, or "" when the user cancels.
    virtual QString PickFolder(QWidget* parent, const QString& title) = 0;
    // The files the user marked (several allowed), empty when cancelled.
    virtual QStringList PickFiles(QWidget* parent, const QString& qtFilter) = 0;
    virtual void Beep() = 0;
};

// The port in use (message boxes and Qt's dialogs unless replaced).
DialogPort& Dialogs();
// Replaces the port (null puts back the Qt one); the caller keeps ownership.
void SetDialogs(DialogPort* port);

// The filter "desc|patterns|desc|patterns..." in Qt's form
// "desc (p1 p2);;desc (p1)".
QString QtFilterFromPairs(const QString& pairs);

}  // namespace picdesk
