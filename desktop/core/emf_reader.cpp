// The EMF reader: recognising a metafile and playing it onto a QImage (or
// a Raster) with the player of emf_player.hpp, record by record.
#include "emf_reader.hpp"

#include <QImage>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "emf_player.hpp"

namespace picdesk {

using emf::kEmfSignature;
using emf::kHeader;
using emf::Player;
using emf::Record;

// Checks the header type at offset 0 and the signature at 40. The name decides only when the file
// is too short or cannot be read, by a case-insensitive .emf ending.
bool LooksLikeEmf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t head[44] = {};
    if (in.read(reinterpret_cast<char*>(head), sizeof head)) {
        Record r(head, sizeof head);
        return r.U32(0) == kHeader && r.U32(40) == kEmfSignature;
    }
    return path.size() >= 4 && QString::fromStdString(path.substr(path.size() - 4)).toLower() == ".emf";
}

bool RenderEmf(const std::vector<uint8_t>& file, QImage& out, std::string& error) {
    // 88 bytes covers every header field read below, up to the millimetre size at 84.
    if (file.size() < 88) {
        error = "Not an EMF file";
        return false;
    }
    Record header(file.data(), file.size());
    const uint32_t headerSize = header.U32(4);
    if (header.U32(0) != kHeader || header.U32(40) != kEmfSignature || headerSize < 88 ||
        headerSize > file.size()) {
        error = "Not an EMF file";
        return false;
    }
    // The picture's frame (0.01 mm) in device pixels of the reference device.
    const double deviceW = header.I32(72), deviceH = header.I32(76);
    const double mmW = header.I32(80), mmH = header.I32(84);
    QRectF frame(QPointF(header.I32(24), header.I32(28)), QPointF(header.I32(32), header.I32(36)));
    QRectF area;
    double pixelsPerMm = 96 / 25.4;
    // For example, a reference device of 1920 pixels over 508 mm gives about 3.78 pixels per mm,
    // so a frame 10000 units (100 mm) wide spans about 378 pixels.
    if (deviceW > 0 && deviceH > 0 && mmW > 0 && mmH > 0) {
        pixelsPerMm = deviceW / mmW;
        const double sx = deviceW / (mmW * 100), sy = deviceH / (mmH * 100);
        area = QRectF(frame.left() * sx, frame.top() * sy, frame.width() * sx, frame.height() * sy);
    }
    // For example, bounds 0 to 99 give a width of 100.
    if (!(area.width() >= 1 && area.height() >= 1)) {  // fall back to the bounds (inclusive)
        area = QRectF(QPointF(header.I32(8), header.I32(12)),
                      QPointF(header.I32(16) + 1.0, header.I32(20) + 1.0));
    }
    if (!(area.width() >= 1 && area.height() >= 1) || !std::isfinite(area.width()) ||
        !std::isfinite(area.height())) {
        error = "EMF file has no picture size";
        return false;
    }
    double scale = 1.0;
    const double pixels = area.width() * area.height();
    // Both caps shrink uniformly. An 8000×4000 area (32 million pixels) gets scale √0.5 ≈ 0.707,
    // about 5657×2828, and a 20000×100 strip is held to 16000 on its long side (scale 0.8).
    if (pixels > double(kMaxEmfPixels)) scale = std::sqrt(double(kMaxEmfPixels) / pixels);
    scale = std::min(scale, double(kMaxEmfSide) / std::max(area.width(), area.height()));
    const int width = std::max(1, int(std::lround(area.width() * scale)));
    const int height = std::max(1, int(std::lround(area.height() * scale)));
    out = QImage(width, height, QImage::Format_RGB32);
    if (out.isNull()) {
        error = "Out of memory";
        return false;
    }
    out.fill(Qt::white);
    QTransform deviceToImage;
    deviceToImage.scale(scale, scale);
    // Device points map to (p − area top-left) · scale, so the area's corner lands at the image
    // origin.
    deviceToImage.translate(-area.left(), -area.top());
    Player player(out, deviceToImage, pixelsPerMm);
    size_t at = 0;
    while (at + 8 <= file.size()) {
        // `header` spans the whole file, so it reads each record's type and size at any offset,
        // and the header record itself is played too.
        const uint32_t type = header.U32(at), size = header.U32(at + 4);
        if (size < 8 || size % 4 != 0 || size > file.size() - at) break;  // damaged: stop with what is drawn
        if (!player.Play(Record(file.data() + at, size), type)) break;
        at += size;
    }
    return true;
}

bool RenderEmfToRaster(const std::vector<uint8_t>& file, Raster& out, std::string& error) {
    QImage image;
    if (!RenderEmf(file, image, error)) return false;
    out = Raster{};
    out.width = image.width();
    out.height = image.height();
    out.channels = 3;
    out.pixels.resize(out.rowBytes() * size_t(out.height));
    // Each RGB32 pixel becomes three bytes, and its unused alpha byte is dropped.
    for (int y = 0; y < out.height; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* o = out.row(y);
        for (int x = 0; x < out.width; ++x, o += 3) {
            o[0] = uint8_t(qRed(in[x]));
            o[1] = uint8_t(qGreen(in[x]));
            o[2] = uint8_t(qBlue(in[x]));
        }
    }
    return true;
}

}  // namespace picdesk
