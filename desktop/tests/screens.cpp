// Shows the three windows side by side with a small job in the PDF window,
// for a look under Xvfb:
//   xvfb-run -s "-screen 0 1800x1100x24" sh -c 'picdesk_screens PICTURE [pdf] & sleep 3;
//     import -window root shot.png; wait'
// Runs in a scratch folder of its own and quits after a few seconds.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "main_window.hpp"
#include "option_window.hpp"
#include "pdf_window.hpp"
#include "ports.hpp"
#include "test_support.hpp"
#include "texts.hpp"

namespace {

class PickGiven : public picdesk::DialogPort {
  public:
    explicit PickGiven(QString file) : file_(std::move(file)) {}
    void Warn(QWidget*, const QString&) override {}
    void Inform(QWidget*, const QString&) override {}
    void Plain(QWidget*, const QString&) override {}
    void Error(QWidget*, const QString&) override {}
    QString PickFolder(QWidget*, const QString&) override { return {}; }
    QStringList PickFiles(QWidget*, const QString&) override { return {file_}; }
    void Beep() override {}

  private:
    QString file_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(picdesk::texts::kProductTitle);
    picdesk::ApplyStyle();
    picdesk::testing::ScratchFolder dir;
    PickGiven dialogs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    picdesk::SetDialogs(&dialogs);
    picdesk::DesktopApp windows(dir / "Config.ini");
    windows.main().resize(996, 646);
    windows.main().move(0, 0);
    windows.main().show();
    windows.main().SpeedButtonFunction(5);
    windows.options().move(1010, 0);
    // A second argument "pdf" shows the settings window on its PDF tab.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("pdf"))
        windows.options().ShowOnTab(picdesk::OptionWindow::kPdfTab);
    windows.main().SpeedButtonFunction(4);
    windows.pdf().move(1010, 330);
    windows.pdf().benAddPage->click();
    windows.pdf().lsPage->setCurrentRow(0);
    windows.pdf().btnPic->click();
    QTimer::singleShot(6000, &app, &QApplication::quit);
    int status = QApplication::exec();
    picdesk::SetDialogs(nullptr);
    return status;
}
