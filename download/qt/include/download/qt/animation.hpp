// The progress dialog's animation: our own clip of 31 frames of 272 x 60
// pixels (a page travelling from a server cabinet into a folder), played at
// 15 frames per second in an endless loop while the widget is shown.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "download/qt/export.hpp"

namespace folio::download::qt {

inline constexpr int kAnimationFrames = 31;
inline constexpr int kAnimationWidth = 272;
inline constexpr int kAnimationHeight = 60;
inline constexpr int kAnimationFramesPerSecond = 15;

// Frame `index` of the clip, drawn at `scale` device pixels per pixel.
FOLIOFETCH_EXPORT QImage DrawAnimationFrame(int index, qreal scale);
// The finished icon: a 32 x 32 folder with a check mark.
FOLIOFETCH_EXPORT QImage DrawFinishedIcon(qreal scale);

class FOLIOFETCH_EXPORT DownloadAnimation : public QWidget {
    Q_OBJECT
  public:
    explicit DownloadAnimation(QWidget* parent = nullptr);
    int CurrentFrame() const { return frame_; }
    bool Playing() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {kAnimationWidth, kAnimationHeight}; }
    // Moves to the frame the clock has reached and paints it at once (a
    // batch that takes no events between pages still shows the clip moving).
    void PaintCurrentFrameNow();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    bool Advance();
    const QImage& Frame(int index);

    QTimer timer_;
    QElapsedTimer clock_;
    int frame_ = 0;
    qreal scale_ = 0;
    std::vector<QImage> frames_;  // drawn once per device pixel ratio
};

}  // namespace folio::download::qt
