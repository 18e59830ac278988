// TfPDF1: the PDF window ("生成PDF"). The user lists pictures, one per
// page, and builds the PDF document from them.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace picdesk {

class OptionWindow;

class PdfWindow : public QWidget {
    Q_OBJECT
  public:
    PdfWindow(OptionWindow* options, QWidget* parent = nullptr);
    ~PdfWindow() override;

    // The job: one picture path per page ("" until chosen).
    const QStringList& pagePictures() const { return pagePictures_; }

    void InitFrm();
    void ViewPic();

    QListWidget* lsPage;
    QLabel* Image1;
    QPushButton* benAddPage;
    QPushButton* btnDelPage;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnPic;
    QPushButton* btnOK;
    QPushButton* btnExit;
    QProgressBar* bsSkinGauge1;

  public slots:
    void benAddPageClick();
    void btnDelPageClick();
    void btnUpClick();
    void btnDownClick();
    void btnPicClick();
    void btnOKClick();
    void btnExitClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool HasSelection();
    void ShowPreview();
    OptionWindow* options_;
    QStringList pagePictures_;
    QImage preview_;
};

}  // namespace picdesk
