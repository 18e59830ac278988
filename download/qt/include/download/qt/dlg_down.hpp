// DlgDown: the progress dialog of the download control and the face of its
// ProgressPort. It fills the control: the animation (later the finished icon
// and text), the state, current-file, path and totals labels, the progress
// bar and two buttons. "打开文件夹" opens the download folder and closes the
// host; "取消" (later "关闭") clears the continue flag and closes the host.
// A close asked for during a batch is delivered after the batch returns.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <string>

#include "download/progress_port.hpp"
#include "download/qt/animation.hpp"
#include "download/qt/export.hpp"
#include "viewer/ports.hpp"

namespace folio::download::qt {

// Dialog units of the layout (SimSun 9 pt: 6 x 12 pixel base units) to pixels.
inline constexpr qreal kPixelsPerDialogUnitX = 1.5;
inline constexpr qreal kPixelsPerDialogUnitY = 1.5;
QRect FromDialogUnits(int x, int y, int width, int height);

class FOLIOFETCH_EXPORT DlgDown : public QWidget, public ProgressPort {
    Q_OBJECT
  public:
    enum class State { Ready, Running, Finished, Closing };
    // `shell` opens the download folder (xdg-open in the control).
    DlgDown(viewer::ShellPort& shell, QWidget* parent = nullptr);

    // The window a press of either button asks to close.
    void SetHost(QWidget* host) { host_ = host; }
    // Answers the yes/no question instead of a message box (tests, terminal).
    using Question = std::function<bool(const std::string& text, const std::string& caption)>;
    void SetQuestion(Question question) { question_ = std::move(question); }

    // A batch starts and ends (the control brackets DownloadBatch with these).
    void BeginBatch();
    void EndBatch();

    State CurrentState() const { return state_; }
    bool ClosePending() const { return closePending_; }
    const std::string& DownloadPath() const { return downloadPath_; }
    QWidget* Control(int id) const;

    // ProgressPort.
    void ShowMessage(const viewer::MessageBoxRequest& request) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    int ProgressPosition() override;
    void SetProgressPosition(int position) override;
    void SetText(int controlId, const std::string& text) override;
    void SetDownloadPath(const std::string& path) override { downloadPath_ = path; }
    void ProcessPendingEvents() override;
    bool ContinueFlag() override { return continue_; }
    void ShowFinished() override;
    void CloseHost() override;
    void SetWaitCursor(bool on) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OpenFolder();
    void Cancel();
    void DeliverClose();

    viewer::ShellPort& shell_;
    QPointer<QWidget> host_;
    Question question_;
    State state_ = State::Ready;
    bool continue_ = true;
    bool closePending_ = false;
    bool inBatch_ = false;
    bool shownOnce_ = false;
    std::string downloadPath_;

    DownloadAnimation* animation_;
    QLabel* icon_;
    QLabel* finishedText_;
    QLabel* stateLabel_;
    QLabel* currentFile_;
    QProgressBar* progress_;
    QLabel* pathLabel_;
    QLabel* totals_;
    QPushButton* openFolder_;
    QPushButton* cancel_;
};

}  // namespace folio::download::qt
