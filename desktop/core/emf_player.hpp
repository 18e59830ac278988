// The EMF player's state (pens, brushes, fonts, the device context and its
// saved copies) and the Player that draws records onto a QImage. Its parts:
// emf_player.cpp (transforms, shapes, object selection), emf_text.cpp,
// emf_bitmap.cpp and emf_dispatch.cpp (one case per record type).
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <optional>
#include <unordered_map>
#include <vector>

#include "emf_record.hpp"

namespace picdesk::emf {

struct Pen {
    uint32_t style = 0;  // low byte: 0 solid .. 5 null
    double width = 0;
    QColor color = Qt::black;
};
struct Brush {
    uint32_t style = 0;  // 0 solid, 1 null, 2 hatched
    QColor color = Qt::white;
    uint32_t hatch = 0;
};
struct Font {
    int32_t height = -12;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
};
struct GdiObject {
    enum Kind { kPen, kBrush, kFont } kind = kPen;
    Pen pen;
    Brush brush;
    Font font;
};

struct DeviceState {
    Pen pen;
    Brush brush;
    Font font;
    QColor textColor = Qt::black;
    QColor backColor = Qt::white;
    bool opaqueBackground = true;
    uint32_t textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPointF position;
    uint32_t mapMode = 1;
    QPointF windowOrigin, viewportOrigin;
    QSizeF windowExtent{1, 1}, viewportExtent{1, 1};
    QTransform world;
};

class Player {
  public:
    Player(QImage& image, QTransform deviceToImage, double pixelsPerMm)
        : image_(image), painter_(&image), deviceToImage_(deviceToImage), pixelsPerMm_(pixelsPerMm) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        state_.brush.color = Qt::white;
        state_.font.face = QStringLiteral("sans-serif");
    }

    // False at the end-of-file record.
    bool Play(const Record& r, uint32_t type);

  private:
    QTransform PageTransform() const;
    QTransform ToImage() const { return state_.world * PageTransform() * deviceToImage_; }
    QPen CurrentPen() const;
    QBrush CurrentBrush() const;
    bool Reasonable(const QPainterPath& path, const QTransform& t) const;
    void Draw(const QPainterPath& path, bool fill, bool stroke);
    std::vector<QPointF> Points(const Record& r, size_t countOffset, size_t pointsOffset, bool small) const;
    void PolyRecord(const Record& r, uint32_t type);
    void PolyPolyRecord(const Record& r, bool closed, bool small);
    void ArcRecord(const Record& r, uint32_t type);
    void TextRecord(const Record& r, bool wide);
    void Blit(const Record& r, QRectF target, int xSrc, int ySrc, int cxSrc, int cySrc, size_t offBmi,
              size_t cbBmi, size_t offBits, size_t cbBits, uint32_t rop);
    void Select(uint32_t index);
    QRectF RectAt(const Record& r, size_t offset) const {
        return QRectF(QPointF(r.I32(offset), r.I32(offset + 4)),
                      QPointF(r.I32(offset + 8), r.I32(offset + 12)))
            .normalized();
    }

    QImage& image_;
    QPainter painter_;
    QTransform deviceToImage_;
    double pixelsPerMm_;
    DeviceState state_;
    std::vector<DeviceState> saved_;
    std::unordered_map<uint32_t, GdiObject> objects_;
    std::optional<QPainterPath> path_;  // set between BeginPath and EndPath/drawing
    QPainterPath closedPath_;           // the path after EndPath
};

}  // namespace picdesk::emf
