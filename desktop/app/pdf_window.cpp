/*
 * Lets the user build a list of pages, each holding one picture path, and turn them into a PDF
 * file. The list widget's labels and pagePictures_ are kept in step by row index, with an empty
 * path standing for a page that has no picture yet. ViewPic decodes the current page's picture
 * into preview_, and ShowPreview draws it stretched to the pane. btnOKClick reads the checked
 * settings from the options window, runs the compression and PDF job synchronously with the
 * progress bar, and reports the result through Dialogs(). Every programmatic show resets the
 * window to a single empty page.
 */
#include "pdf_window.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include "compress.hpp"
#include "jpeg_codec.hpp"
#include "option_window.hpp"
#include "pdf_job.hpp"
#include "ports.hpp"
#include "texts.hpp"

namespace picdesk {

namespace {

// The window's progress bar as the compression and PDF steps see it.
class BarProgress final : public Progress {
  public:
    // The job runs on the GUI thread without returning to the event loop, so each change is
    // painted at once with repaint() rather than a queued update.
    explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
    void Start(int maximum) override {
        bar_->setMaximum(maximum);
        bar_->setValue(0);
        // The bar starts hidden and is only made visible here, when the first job starts.
        bar_->show();
        bar_->repaint();
    }
    void SetValue(int value) override {
        bar_->setValue(value);
        bar_->repaint();
    }

  private:
    QProgressBar* bar_;
};

// The object name lets the button be found by name with findChild.
QPushButton* Button(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

}  // namespace

PdfWindow::PdfWindow(OptionWindow* options, QWidget* parent)
    : QWidget(parent, Qt::Window), options_(options) {
    setObjectName("fPDF1");
    setWindowTitle(texts::kPdfCaption);
    resize(760, 540);

    lsPage = new QListWidget;
    lsPage->setObjectName("lsPage");
    lsPage->setMaximumWidth(160);
    benAddPage = Button(texts::kButtonAddPage, "benAddPage");
    btnDelPage = Button(texts::kButtonDeletePage, "btnDelPage");
    btnUp = Button(texts::kButtonUp, "btnUp");
    btnDown = Button(texts::kButtonDown, "btnDown");
    btnPic = Button(texts::kButtonChoosePicture, "btnPic");
    btnOK = Button(texts::kButtonBuild, "btnOK");
    btnExit = Button(texts::kButtonExit, "btnExit");
    Image1 = new QLabel;
    Image1->setObjectName("Image1");
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setMinimumSize(360, 360);
    Image1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Image1->setAlignment(Qt::AlignCenter);
    bsSkinGauge1 = new QProgressBar;
    bsSkinGauge1->setObjectName("bsSkinGauge1");
    // It stays hidden until BarProgress::Start shows it.
    bsSkinGauge1->hide();

    auto* pageButtons = new QVBoxLayout;
    for (QPushButton* b : {benAddPage, btnDelPage, btnUp, btnDown}) pageButtons->addWidget(b);
    pageButtons->addStretch(1);
    auto* left = new QHBoxLayout;
    left->addWidget(lsPage);
    left->addLayout(pageButtons);

    auto* chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(texts::kLabelChoosePicture));
    chooser->addWidget(btnPic);
    chooser->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addLayout(chooser);
    right->addWidget(Image1, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bsSkinGauge1, 1);
    bottom->addStretch(0);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    connect(benAddPage, &QPushButton::clicked, this, &PdfWindow::benAddPageClick);
    connect(btnDelPage, &QPushButton::clicked, this, &PdfWindow::btnDelPageClick);
    connect(btnUp, &QPushButton::clicked, this, &PdfWindow::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &PdfWindow::btnDownClick);
    connect(btnPic, &QPushButton::clicked, this, &PdfWindow::btnPicClick);
    connect(btnOK, &QPushButton::clicked, this, &PdfWindow::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &PdfWindow::btnExitClick);
    // Only a mouse click on an item refreshes the preview; setCurrentRow in the other handlers
    // does not, so they call ViewPic themselves or keep the same picture selected.
    connect(lsPage, &QListWidget::itemClicked, this, [this] { ViewPic(); });
}

PdfWindow::~PdfWindow() { pagePictures_.clear(); }

// Spontaneous shows come from the window system, such as restoring from minimised, so they keep
// the current job.
void PdfWindow::showEvent(QShowEvent* event) {
    // Each change from hidden to shown starts a new job.
    if (!event->spontaneous()) InitFrm();
    QWidget::showEvent(event);
}

void PdfWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rescales the preview to the new pane size from the decoded image, without decoding it again.
    ShowPreview();
}

void PdfWindow::InitFrm() {
    lsPage->clear();
    lsPage->addItem(texts::PageLabel(1));
    // One entry per label, so row 0 maps to this empty path.
    pagePictures_ = QStringList{QString()};
    preview_ = QImage();
    ShowPreview();
}

// The check passes only with a current row whose item is also selected; otherwise it warns the
// user, so callers just return on false.
bool PdfWindow::HasSelection() {
    if (lsPage->currentRow() >= 0 && lsPage->currentItem() && lsPage->currentItem()->isSelected())
        return true;
    Dialogs().Warn(this, texts::kSelectPage);
    return false;
}

void PdfWindow::benAddPageClick() {
    // With 3 pages this adds the label for page 4 and selects row 3, whose empty path gives an
    // empty preview.
    lsPage->addItem(texts::PageLabel(lsPage->count() + 1));
    lsPage->setCurrentRow(lsPage->count() - 1);
    pagePictures_.append(QString());
    ViewPic();
}

// Example: pages 1 to 3 hold A, B, C and row 1 is deleted; the labels become pages 1 and 2, and
// the pictures become A and C.
void PdfWindow::btnDelPageClick() {
    if (!HasSelection()) return;
    const int index = lsPage->currentRow();
    // The labels stay 第1页..第N页: the last one goes, the pictures move up.
    delete lsPage->takeItem(lsPage->count() - 1);
    pagePictures_.removeAt(index);
    preview_ = QImage();
    ShowPreview();
}

void PdfWindow::btnUpClick() {
    if (!HasSelection()) return;
    const int index = lsPage->currentRow();
    // Labels never move; only the paths swap, and the selection follows the moved picture, so the
    // preview still matches it.
    if (index > 0) {
        pagePictures_.swapItemsAt(index, index - 1);
        lsPage->setCurrentRow(index - 1);
    }
}

void PdfWindow::btnDownClick() {
    if (!HasSelection()) return;
    const int index = lsPage->currentRow();
    // At the last row nothing moves and no warning is shown.
    if (index < pagePictures_.size() - 1) {
        pagePictures_.swapItemsAt(index, index + 1);
        lsPage->setCurrentRow(index + 1);
    }
}

void PdfWindow::btnPicClick() {
    if (!HasSelection()) return;
    const QStringList files = Dialogs().PickFiles(this, QtFilterFromPairs(texts::kPictureFilter));
    if (files.isEmpty()) return;
    // Only the first of several marked files is used, stored as an absolute path.
    pagePictures_[lsPage->currentRow()] = QFileInfo(files.first()).absoluteFilePath();
    ViewPic();
}

void PdfWindow::ViewPic() {
    preview_ = QImage();
    const int index = lsPage->currentRow();
    if (index >= 0 && index < pagePictures_.size()) {
        const QString path = pagePictures_[index];
        // The suffix is lower-cased, so "A.JPG" is previewed as well; any other suffix, and the
        // empty path of an unset page, leaves the pane empty.
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == QLatin1String("jpg")) {
            // Our decoder, shrunk in its DCT stage to about the pane's size.
            Raster picture;
            std::string error;
            JpegDecodeOptions options{Image1->width(), Image1->height(), false};
            // A failed decode or a result that is not 3-channel leaves preview_ null. copy() gives
            // the QImage its own pixels, because the constructor only wraps picture's buffer,
            // which is freed at the end of the block.
            if (DecodeJpegFile(path.toStdString(), options, picture, error) && picture.channels == 3)
                preview_ = QImage(picture.pixels.data(), picture.width, picture.height,
                                  int(picture.rowBytes()), QImage::Format_RGB888)
                               .copy();
        } else if (extension == QLatin1String("bmp")) {
            QImageReader reader(path, "bmp");
            // A read that fails returns a null image, which clears the pane.
            preview_ = reader.read();
        }
    }
    ShowPreview();
}

// The image is scaled to the label's contents rectangle, so the frame stays visible around it; a
// null preview clears the label instead.
void PdfWindow::ShowPreview() {
    // Stretched to the pane, as the picture box has always shown it.
    if (preview_.isNull()) {
        Image1->clear();
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(
        preview_.scaled(Image1->contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void PdfWindow::btnOKClick() {
    const QString fileName = options_->edtPdfFileName->text();
    // The name is taken from the options window; when it is blank, that window is opened on its
    // PDF tab with the field focused.
    if (fileName.trimmed().isEmpty()) {
        Dialogs().Warn(this, texts::kEnterFileName);
        options_->ShowOnTab(OptionWindow::kPdfTab);
        options_->edtPdfFileName->setFocus();
        return;
    }
    // The list is empty only after every page has been deleted; pages without a picture still pass
    // with empty paths.
    if (pagePictures_.isEmpty()) {
        Dialogs().Warn(this, texts::kNoPictures);
        return;
    }
    // The live fields; one that does not read as a number is shown as "确认" would.
    const std::optional<Settings> settings = options_->CheckedFields();
    if (!settings) return;

    std::vector<std::string> sources;
    for (const QString& p : pagePictures_) sources.push_back(p.toStdString());
    BarProgress progress(bsSkinGauge1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PdfJobOutcome job = RunPdfJob(sources, *settings, fileName.toStdString(), &progress);
    // The cursor is restored before any message box, so dialogs never show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (job.failure == PdfJobOutcome::Failure::kCompression) {
        Dialogs().Error(this, QString::fromStdString(job.error));
        return;
    }
    if (job.failure == PdfJobOutcome::Failure::kPdf) {
        // The job stays as it is, so the user can mend the page and build again.
        Dialogs().Plain(this, QString::fromStdString(job.error));
        return;
    }
    // The folder in the message comes from the settings, not from the file name field, and is
    // followed by a "/".
    const std::string folder = settings->pdfFilePath;
    Dialogs().Inform(
        this, texts::kSavedIn + QString::fromStdString(folder) + QStringLiteral("/") + texts::kSavedInEnd);
    hide();
}

// The window is only hidden; the job survives until the next programmatic show resets it.
void PdfWindow::btnExitClick() { hide(); }

}  // namespace picdesk
