// FolioGet: the download control as a widget. Its host calls DownloadImage
// with a download list and reads or sets the download root (bstrFilePath,
// "ImagePath" of config.ini in the module folder, never cached). The
// progress dialog fills it; the document worker behind it is the viewer's
// ViewerWindow, never shown. Natural size 340 x 200.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "download/qt/export.hpp"

namespace folio::viewer {
class FetchPort;
class ShellPort;
}  // namespace folio::viewer

namespace folio::download {
class DownloadWorker;
}

namespace folio::download::qt {

class DlgDown;

// The module folder of libfoliofetch: config.ini, temp/ and orvane.jpg
// (FOLIO_HOME when set; see folio/paths.hpp).
FOLIOFETCH_EXPORT std::string FetchModuleFolder();

class FOLIOFETCH_EXPORT FolioGet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString bstrFilePath READ bstrFilePath WRITE setBstrFilePath)
  public:
    struct Options {
        // Where config.ini, temp/ and orvane.jpg are; the library's module folder when empty.
        std::string moduleFolder;
        // A download root for this control in place of "ImagePath".
        std::optional<std::string> imageRoot;
        // Stand-ins for the network and the desktop (tests); the real ones when null.
        viewer::FetchPort* fetch = nullptr;
        viewer::ShellPort* shell = nullptr;
    };
    explicit FolioGet(QWidget* parent = nullptr);
    FolioGet(Options options, QWidget* parent = nullptr);
    ~FolioGet() override;

    // Runs the whole batch of the list before it returns (always succeeds).
    Q_INVOKABLE void DownloadImage(const QString& list);
    QString bstrFilePath() const;
    void setBstrFilePath(const QString& value);

    // The window that leaving the dialog closes (the top-level window by default).
    void SetHostWindow(QWidget* host);
    DlgDown& Dialog() const { return *dialog_; }
    DownloadWorker& Worker() const { return *worker_; }
    const std::string& ModuleFolder() const { return moduleFolder_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::string moduleFolder_;
    std::unique_ptr<viewer::FetchPort> ownFetch_;
    std::unique_ptr<viewer::ShellPort> ownShell_;
    DlgDown* dialog_;
    std::unique_ptr<DownloadWorker> worker_;
    bool hostChosen_ = false;
};

}  // namespace folio::download::qt
