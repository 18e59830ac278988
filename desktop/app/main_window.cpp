/*
 * Builds the main window and the object that owns all three windows. The menu actions and toolbar
 * buttons all lead to SpeedButtonFunction, which shows the PDF window (4) or the settings window
 * (5); DesktopApp supplies both through SetWindows. The client area is a painted picture that
 * stretches with the window. Closing the main window quits the application. DesktopApp creates the
 * windows in the order main, settings, PDF, with the PDF window given the settings window, and
 * destroys them in reverse. ApplyStyle sets one style and palette for the whole application.
 */
#include "main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>

#include "option_window.hpp"
#include "pdf_window.hpp"
#include "settings.hpp"
#include "texts.hpp"

namespace picdesk {
namespace {

// The design size: the window opens at it and MakeBackground paints at it; Backdrop stretches the
// result to any other size.
constexpr int kDesignWidth = 996;
constexpr int kDesignHeight = 646;

// The client area: the background picture stretched to whatever size it has.
class Backdrop : public QWidget {
  public:
    // The picture is made once per Backdrop, not on each paint.
    Backdrop() : picture_(MakeBackground()) { setObjectName("backdrop"); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Smooth transform filters the picture when it is scaled to a size other than the design
        // size.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    }

  private:
    QImage picture_;
};

// A page with a picture on it (to PDF), or a slider knob (settings).
QIcon DrawIcon(bool pdf) {
    // Premultiplied ARGB filled transparent, so only the drawn shapes cover the toolbar behind the
    // icon.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (pdf) {
        p.setPen(QPen(QColor(60, 80, 110), 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 4, 28, 40));
        p.setBrush(QColor(92, 150, 214));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(14, 9, 20, 14));
        p.setBrush(QColor(200, 40, 40));
        p.drawRoundedRect(QRectF(14, 28, 20, 11), 2, 2);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(14, 28, 20, 11), Qt::AlignCenter, QStringLiteral("PDF"));
    } else {
        p.setPen(QPen(QColor(60, 80, 110), 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(8, 12 + i * 12), QPointF(40, 12 + i * 12));
        p.setBrush(QColor(92, 150, 214));
        p.setPen(QPen(QColor(40, 60, 90), 1.5));
        const double knobs[] = {16, 32, 22};
        for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(knobs[i], 12 + i * 12), 5, 5);
    }
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QImage MakeBackground() {
    // RGB32 has no alpha; the gradient fills every pixel before anything else is drawn.
    QImage image(kDesignWidth, kDesignHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kDesignHeight);
    sky.setColorAt(0, QColor(226, 236, 247));
    sky.setColorAt(1, QColor(170, 196, 226));
    p.fillRect(image.rect(), sky);
    // Soft hills along the bottom.
    for (int band = 0; band < 3; ++band) {
        QPainterPath hill;
        // The bases are 496, 541 and 586 for bands 0 to 2; each later band lies lower and darker,
        // and alpha 120 lets the overlaps blend.
        const double base = kDesignHeight - 150 + band * 45;
        hill.moveTo(0, base);
        hill.cubicTo(250, base - 70 + band * 10, 620, base + 60, kDesignWidth, base - 30);
        hill.lineTo(kDesignWidth, kDesignHeight);
        hill.lineTo(0, kDesignHeight);
        hill.closeSubpath();
        p.fillPath(hill, QColor(120 - band * 25, 160 - band * 25, 205 - band * 20, 120));
    }
    // A fanned stack of pages, the tool's subject.
    p.translate(kDesignWidth * 0.62, kDesignHeight * 0.42);
    for (int i = 0; i < 3; ++i) {
        // save/restore undo each rotation (-12, -3 and 6 degrees), so the turns do not add up from
        // page to page.
        p.save();
        p.rotate(-12 + i * 9);
        p.setPen(QPen(QColor(90, 110, 140), 2));
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRect(QRectF(-80, -110, 160, 220));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(140, 180, 225));
        p.drawRect(QRectF(-62, -90, 124, 80));
        p.setBrush(QColor(200, 210, 225));
        for (int line = 0; line < 5; ++line) p.drawRect(QRectF(-62, 4 + line * 16, line == 4 ? 70 : 124, 6));
        p.restore();
    }
    // Back to image coordinates so the titles are placed at the given rectangles.
    p.resetTransform();
    QFont title = p.font();
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(40, 70, 110));
    p.drawText(QRectF(60, 150, 480, 60), Qt::AlignLeft | Qt::AlignVCenter, texts::kProductTitle);
    QFont line = p.font();
    line.setPixelSize(20);
    line.setBold(false);
    p.setFont(line);
    p.setPen(QColor(60, 90, 130));
    p.drawText(QRectF(62, 215, 480, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("图片压缩 · 逐页生成 PDF 文档"));
    return image;
}

MainWindow::MainWindow(std::string configPath) {
    setObjectName("fMain");
    setWindowTitle(texts::kProductTitle);
    resize(kDesignWidth, kDesignHeight);

    mOperation = menuBar()->addAction(texts::kMenuNewJob);
    mOperation->setObjectName("mOperation");
    About = menuBar()->addAction(texts::kMenuSettings);
    About->setObjectName("About");
    N1 = menuBar()->addAction(texts::kMenuExit);
    N1->setObjectName("N1");

    auto* toolbar = addToolBar(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(32, 32));
    SBT2 = new QToolButton;
    SBT2->setObjectName("SBT2");
    SBT2->setIcon(DrawIcon(true));
    SBT2->setToolTip(texts::kHintToPdf);
    SBT2->setAutoRaise(true);
    SBT1SBT3 = new QToolButton;
    SBT1SBT3->setObjectName("SBT1SBT3");
    SBT1SBT3->setIcon(DrawIcon(false));
    SBT1SBT3->setToolTip(texts::kHintAbout);
    SBT1SBT3->setAutoRaise(true);
    toolbar->addWidget(SBT2);
    toolbar->addWidget(SBT1SBT3);

    setCentralWidget(new Backdrop);

    connect(mOperation, &QAction::triggered, this, &MainWindow::mOperationClick);
    connect(About, &QAction::triggered, this, &MainWindow::AboutClick);
    connect(N1, &QAction::triggered, this, &MainWindow::N1Click);
    connect(SBT2, &QToolButton::clicked, this, &MainWindow::SBT2Click);
    connect(SBT1SBT3, &QToolButton::clicked, this, &MainWindow::SBT1SBT3Click);

    // Done after the widgets are built; the settings window, made next by DesktopApp, then finds
    // the file in place.
    picdesk::EnsureConfig(configPath);
}

// The pointers are not owned; DesktopApp owns both windows. Until this is called both are null and
// SpeedButtonFunction does nothing.
void MainWindow::SetWindows(OptionWindow* options, PdfWindow* pdf) {
    options_ = options;
    pdf_ = pdf;
}

// Any n other than 4 or 5, or a window not yet set, gives nullptr and nothing is shown.
void MainWindow::SpeedButtonFunction(int n) {
    QWidget* window = n == 4   ? static_cast<QWidget*>(pdf_)
                      : n == 5 ? static_cast<QWidget*>(options_)
                               : nullptr;
    if (!window) return;
    window->show();  // a hidden PDF window starts a new job as it shows
    // raise and activateWindow bring a window that is already shown to the front.
    window->raise();
    window->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, whatever else is shown.
    QMainWindow::closeEvent(event);
    // Checked so that a close that was ignored does not quit; QApplication::quit also ends exec
    // while other windows are still shown.
    if (event->isAccepted()) QApplication::quit();
}

DesktopApp::DesktopApp(const std::string& configPath) {
    // Order matters: the main window makes sure the file exists, the settings window reads it, and
    // the PDF window needs the settings window's address.
    main_ = std::make_unique<MainWindow>(configPath);
    options_ = std::make_unique<OptionWindow>(configPath);
    pdf_ = std::make_unique<PdfWindow>(options_.get());
    main_->SetWindows(options_.get(), pdf_.get());
}

DesktopApp::~DesktopApp() {
    // Reverse order, so the PDF window is gone before the settings window it points to.
    pdf_.reset();
    options_.reset();
    main_.reset();
}

void ApplyStyle() {
    // Fusion draws its controls from the palette, so the colours below apply to all three windows.
    QApplication::setStyle(QStringLiteral("Fusion"));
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

}  // namespace picdesk
