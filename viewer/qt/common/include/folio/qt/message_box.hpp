// Message boxes of the viewer core (MessageBoxRequest) shown as QMessageBox:
// the same text, caption, icon and buttons ("确定" / "取消"), modal over
// their owner. Tests and programs without a screen replace the shower.
#pragma once

#include <functional>
#include <memory>

#include "viewer/ports.hpp"

class QMessageBox;
class QWidget;

namespace folio::qt {

// The QMessageBox for a request, not yet shown (parent may be null).
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const folio::viewer::MessageBoxRequest& request);

// Shows the request modally over `parent` and returns the button pressed
// (closing the box counts as Cancel for OK/Cancel boxes, OK otherwise).
folio::viewer::Answer ShowMessageBox(QWidget* parent, const folio::viewer::MessageBoxRequest& request);

// Replaces how ShowMessageBox answers (e.g. a test's script); an empty
// function puts back the real boxes.
using MessageBoxShower =
    std::function<folio::viewer::Answer(QWidget*, const folio::viewer::MessageBoxRequest&)>;
void SetMessageBoxShower(MessageBoxShower shower);

}  // namespace folio::qt
