// FolioProcess: the viewer control, exported by libfolioview.so. A widget
// that a host window embeds; the viewer window fills it. DisplayImage(text)
// loads the record and returns when it is shown (or has failed: failures are
// shown to the user, the caller always gets S_OK). The mouse wheel scrolls
// the page shown, by the wheel's delta (120 a notch).
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#define FOLIOVIEW_EXPORT __attribute__((visibility("default")))

namespace folio::view {

class ViewerWidget;

class FOLIOVIEW_EXPORT FolioProcess : public QWidget {
    Q_OBJECT

  public:
    // `moduleFolder` holds config.ini, temp/, print/ and orvane.jpg; empty:
    // FOLIO_HOME, else the folder of this library.
    explicit FolioProcess(QWidget* parent = nullptr, const std::string& moduleFolder = std::string());
    ~FolioProcess() override;

    // Loads the document named by the text (an image number, or a server
    // address in front of it: "http://host/path_NUMBER"). Always S_OK (0).
    long DisplayImage(const QString& text);

    ViewerWidget& Viewer() { return *viewer_; }
    // 2 inches square at the screen's resolution.
    QSize sizeHint() const override;

  signals:
    // A page has been painted (after a load or a command).
    void pageShown();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    ViewerWidget* viewer_;  // child widget
};

// The module folder a control created without one uses.
FOLIOVIEW_EXPORT std::string DefaultModuleFolder();

}  // namespace folio::view
