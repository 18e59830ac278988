// TfMain: the main window with its menu, toolbar and background picture,
// and DesktopApp, which makes the three windows once, in their order.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <memory>
#include <string>

class QAction;
class QToolButton;

namespace picdesk {

class OptionWindow;
class PdfWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Runs FormCreate: EnsureConfig on `configPath`.
    explicit MainWindow(std::string configPath);

    void SetWindows(OptionWindow* options, PdfWindow* pdf);
    // The one dispatcher: 4 shows the PDF window, 5 the settings window.
    void SpeedButtonFunction(int n);

    QAction* mOperation;
    QAction* About;
    QAction* N1;
    QToolButton* SBT2;
    QToolButton* SBT1SBT3;

  public slots:
    void mOperationClick() { SpeedButtonFunction(4); }
    void SBT2Click() { SpeedButtonFunction(4); }
    void AboutClick() { SpeedButtonFunction(5); }
    void SBT1SBT3Click() { SpeedButtonFunction(5); }
    void N1Click() { close(); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    OptionWindow* options_ = nullptr;
    PdfWindow* pdf_ = nullptr;
};

// The background picture of the main window, drawn in code at the window's
// design size (996 × 646).
QImage MakeBackground();

// The program's windows, created at start-up in the order main, settings, PDF.
class DesktopApp {
  public:
    explicit DesktopApp(const std::string& configPath);
    ~DesktopApp();
    MainWindow& main() { return *main_; }
    OptionWindow& options() { return *options_; }
    PdfWindow& pdf() { return *pdf_; }

  private:
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<OptionWindow> options_;
    std::unique_ptr<PdfWindow> pdf_;
};

// One style and palette for all three windows.
void ApplyStyle();

}  // namespace picdesk
