// The download animation and the finished icon, drawn in code.
#include "download/qt/animation.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace folio::download::qt {
namespace {

// A shared palette used by the cabinet, folder, page and road helpers.
const QColor kInk(0x2f, 0x4a, 0x6d);
const QColor kAccent(0x3a, 0x7b, 0xd5);
const QColor kFolder(0xf2, 0xb8, 0x4b);
const QColor kFolderDark(0xd8, 0x95, 0x2a);

// Draws the cabinet body and its three bays in clip coordinates. The bays start at y 13, 26 and
// 39, and the lights are drawn separately because they change with the frame.
void DrawServer(QPainter& p) {
    // A small cabinet with three drive bays and blinking lights.
    QRectF body(14, 8, 40, 46);
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, QColor(0x5b, 0x6e, 0x88));
    shade.setColorAt(1, QColor(0x41, 0x52, 0x6a));
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(shade);
    p.drawRoundedRect(body, 4, 4);
    for (int i = 0; i < 3; ++i) {
        QRectF bay(19, 13 + i * 13, 30, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2a, 0x36, 0x48));
        p.drawRoundedRect(bay, 2, 2);
    }
}

// Each light is on for three frames and off for three, and light i is shifted by 2i frames. On
// frame 0, lights 0 and 1 are on: (0/3)%2 and (2/3)%2 are 0. Light 2 is off: (4/3)%2 is 1. Each
// centre, at y 17.5 + 13i, sits mid-bay.
void DrawServerLights(QPainter& p, int frame) {
    for (int i = 0; i < 3; ++i) {
        const bool on = ((frame + i * 2) / 3) % 2 == 0;
        p.setPen(Qt::NoPen);
        p.setBrush(on ? QColor(0x6c, 0xe0, 0x8a) : QColor(0x35, 0x6b, 0x45));
        p.drawEllipse(QPointF(44, 17.5 + i * 13), 2, 2);
    }
}

// Draws only the folder's back and its tab, which rises between 38% and 46% of the width. It is
// drawn before the page so the page can pass in front of it.
void DrawFolder(QPainter& p, QRectF box) {
    QPainterPath back;
    back.moveTo(box.left(), box.top() + 6);
    back.lineTo(box.left(), box.top());
    back.lineTo(box.left() + box.width() * 0.38, box.top());
    back.lineTo(box.left() + box.width() * 0.46, box.top() + 6);
    back.lineTo(box.right(), box.top() + 6);
    back.lineTo(box.right(), box.bottom());
    back.lineTo(box.left(), box.bottom());
    back.closeSubpath();
    p.setPen(QPen(kFolderDark, 1.2));
    p.setBrush(kFolderDark);
    p.drawPath(back);
}

// The front panel starts 12 px below the box top. It is painted after the page, so it hides the
// page's lower part as the page sinks into the folder.
void DrawFolderFront(QPainter& p, QRectF box) {
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, kFolder.lighter(112));
    shade.setColorAt(1, kFolder);
    p.setPen(QPen(kFolderDark, 1.2));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(box.left(), box.top() + 12, box.width(), box.height() - 12), 2.5, 2.5);
}

// Draws an 18 x 24 sheet with a cut top-right corner, centred on `centre` and turned by `angle`
// degrees. save and restore keep the transform from reaching later drawing.
void DrawPage(QPainter& p, QPointF centre, qreal angle) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    QRectF sheet(-9, -12, 18, 24);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - 5, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + 5);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    p.drawPath(outline);
    p.setPen(QPen(kAccent, 1.2));
    // Four text rules 4.5 px apart; the last one is shorter.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(-5.5, -5 + i * 4.5), QPointF(i == 3 ? 1 : 5.5, -5 + i * 4.5));
    p.restore();
}

}  // namespace

// The pixel buffer is scale times the logical size, and its device pixel ratio is set to scale, so
// painting in logical coordinates stays sharp. At scale 2 a frame is 544 x 120 pixels.
QImage DrawAnimationFrame(int index, qreal scale) {
    QImage image(QSize(kAnimationWidth, kAnimationHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    DrawServer(p);
    DrawServerLights(p, index);
    const QRectF folder(212, 14, 46, 38);
    DrawFolder(p, folder);

    // The dotted road from the cabinet to the folder.
    p.setPen(Qt::NoPen);
    const QPointF from(62, 34), to(222, 36);
    // Follows the straight line from `from` to `to`, lifted by a sine arch of up to 22 px.
    // road(0.5) = (142, 35 - 22) = (142, 13).
    auto road = [&](qreal t) {
        QPointF at = from + (to - from) * t;
        at.ry() -= std::sin(t * M_PI) * 22;
        return at;
    };
    // Draws eleven dots at t = 1/12 to 11/12. Adding 1 keeps the fmod argument positive, since t
    // minus index/31 is above -1. Alpha runs from 60 to 180 with phase, and the brightest dot sits
    // just behind t = index/31, so the bright spot moves toward the folder frame by frame.
    for (int i = 1; i < 12; ++i) {
        const qreal t = i / 12.0;
        const qreal phase = std::fmod(t - index / qreal(kAnimationFrames) + 1.0, 1.0);
        p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), int(60 + 120 * phase)));
        p.drawEllipse(road(t), 1.6, 1.6);
    }

    // The page: out of the cabinet, along the arc, down into the folder.
    const qreal t = index / qreal(kAnimationFrames - 1);
    // Dividing by 30 rather than 31 makes t reach exactly 1 on the last frame, so the page ends at
    // `to`. The tilt runs from -18 to +18 degrees; frame 15 gives t = 0.5, an upright page at the
    // top of the arc.
    DrawPage(p, road(t), -18 + 36 * t);
    DrawFolderFront(p, folder);
    return image;
}

// Uses the same folder helpers at icon size, with a round-capped check mark drawn on the folder
// front.
QImage DrawFinishedIcon(qreal scale) {
    QImage image(QSize(32, 32) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF folder(2, 5, 28, 23);
    DrawFolder(p, folder);
    DrawFolderFront(p, folder);
    p.setPen(QPen(QColor(0x1e, 0x8e, 0x3e), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(9.5, 19.5);
    check.lineTo(14, 24);
    check.lineTo(23, 13.5);
    p.drawPath(check);
    return image;
}

// A translucent background lets the transparent pixels of each frame show the dialog behind it.
DownloadAnimation::DownloadAnimation(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kAnimationWidth, kAnimationHeight);
    timer_.setTimerType(Qt::PreciseTimer);
    // 1000 / 30 = 33 ms in integer division.
    timer_.setInterval(1000 / (2 * kAnimationFramesPerSecond));  // twice per frame, so none is skipped
    connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
}

// The frame is elapsed ms times 15 / 1000, modulo 31. At 2500 ms that is 37 % 31 = 6. It returns
// whether the frame changed, so callers repaint only then.
bool DownloadAnimation::Advance() {
    // The frame follows the clock, so the rate stays 15 per second whatever the timer does.
    const int frame =
        static_cast<int>((clock_.elapsed() * kAnimationFramesPerSecond / 1000) % kAnimationFrames);
    if (frame == frame_) return false;
    frame_ = frame;
    update();
    return true;
}

void DownloadAnimation::PaintCurrentFrameNow() {
    // The clock is valid only after the first showEvent. repaint paints at once, which matters
    // while the batch does not return to the event loop.
    if (isVisible() && clock_.isValid() && Advance()) repaint();
}

// The cache is rebuilt when the device pixel ratio changes, and all 31 frames are drawn on first
// use. index stays within 0 to 30 because Advance takes it modulo kAnimationFrames.
const QImage& DownloadAnimation::Frame(int index) {
    const qreal scale = devicePixelRatioF();
    if (scale != scale_) {
        frames_.clear();
        scale_ = scale;
    }
    if (frames_.empty())
        for (int i = 0; i < kAnimationFrames; ++i) frames_.push_back(DrawAnimationFrame(i, scale));
    return frames_[static_cast<size_t>(index)];
}

void DownloadAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), Frame(frame_));
}

// Each show restarts the clock and frame 0, so the clip always starts at its beginning.
void DownloadAnimation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    clock_.start();
    frame_ = 0;
    timer_.start();
}

// The clock stays valid after hiding, but PaintCurrentFrameNow also checks isVisible.
void DownloadAnimation::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace folio::download::qt
