// The viewer's three dialogs: server address (292), go to page (294) and
// custom zoom (208). Each is modal and centred over its parent; the edit
// field has the focus when it opens. Object names carry the resource ids
// ("dialog292", "edit213", ...), so tests and tools can find them.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace folio::view {

class ViewerDialog : public QDialog {
    Q_OBJECT

  public:
    QLineEdit* Edit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

  protected:
    // A dialog with its caption, the static texts above the field, the
    // field's label (may be empty) and its initial text.
    ViewerDialog(QWidget* parent, int dialogId, int editId, const char* caption,
                 const std::vector<const char*>& texts, const char* label, const QString& initial);
    void showEvent(QShowEvent* event) override;

    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// 292: the address shown; on OK `confirm` is asked with the field's text while
// the dialog is open, then the dialog closes. Result() holds what confirm gave.
class ServerAddressDialog : public ViewerDialog {
    Q_OBJECT

  public:
    ServerAddressDialog(QWidget* parent, const std::string& shown,
                        std::function<std::string(const std::string&)> confirm);
    const std::string& Result() const { return result_; }
    void accept() override;

  private:
    std::function<std::string(const std::string&)> confirm_;
    std::string result_;
};

// 294: digits only, right-aligned, "1" with its first character selected.
class GoToDialog : public ViewerDialog {
    Q_OBJECT

  public:
    explicit GoToDialog(QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;
};

// 208: "100"; OK asks `accept` with the text and stays open when it says no
// (focus back to the field).
class CustomZoomDialog : public ViewerDialog {
    Q_OBJECT

  public:
    CustomZoomDialog(QWidget* parent, std::function<bool(const std::string&)> accept);
    void accept() override;

  private:
    std::function<bool(const std::string&)> acceptText_;
};

}  // namespace folio::view
