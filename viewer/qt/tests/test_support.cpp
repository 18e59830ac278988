/*
 * Implements the shared test helpers: a temporary folder made with mkdtemp and deleted with
 * everything in it on destruction, a recorder that installs itself as the message box shower for
 * its lifetime, a synthetic two-colour picture, and readers that pull the header and single pixels
 * out of a DIB handle. DibView pairs a handle lock with the parsed header, so each reader holds
 * the lock only for the length of one call and reports an empty or zero result when the lock
 * fails.
 */
#include "test_support.hpp"

#include <QPainter>
#include <cstdlib>

#include "folio/dib.hpp"
#include "folio/handle.hpp"

namespace folio::view::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folioview-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; if it fails, path_ stays empty and the destructor
    // removes nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

MessageBoxRecorder::MessageBoxRecorder(folio::viewer::Answer a) : answer(a) {
    // Every message box the viewer raises while this recorder lives is captured here and answered
    // at once with the current `answer`, so tests never block on a real box.
    folio::qt::SetMessageBoxShower([this](QWidget*, const folio::viewer::MessageBoxRequest& request) {
        requests.push_back(request);
        return answer;
    });
}

// Restores an empty shower; a recorder must be destroyed before any test that expects real boxes.
MessageBoxRecorder::~MessageBoxRecorder() { folio::qt::SetMessageBoxShower({}); }

QImage TestPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
    // The right half gets width - width / 2 columns, so odd widths are fully covered: width 5
    // gives red columns 0-1 and blue 2-4.
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
    painter.fillRect(0, 0, 20, 20, QColor(0, 255, 0));
    return image;
}

namespace {
struct DibView {
    folio::HandleLock lock;
    folio::dib::InfoHeader header;
    explicit DibView(FolioHandle handle) : lock(handle) {
        // The header is read only when the lock succeeded; otherwise it keeps its default value
        // and callers test `lock` first.
        if (lock) header = folio::dib::ReadHeader(lock.data());
    }
};
}  // namespace

QColor DibPixel(FolioHandle handle, int x, int y) {
    DibView dib(handle);
    if (!dib.lock) return {};
    const auto& h = dib.header;
    const int bits = h.bitCount;
    const size_t rowBytes = folio::dib::RowBytes(h.width, bits);
    // Palettes exist only up to 8 bits, with 1 << bits entries of 4 bytes each: 8 bits gives 256
    // entries, 1024 bytes, before the pixels.
    const size_t palette = bits <= 8 ? (size_t(1) << bits) : 0;
    const uint8_t* table = dib.lock.data() + folio::dib::PaletteOffset();
    // Rows are stored bottom-up, so y counted from the top maps to row abs(height) - 1 - y; with
    // height 100, y = 0 reads the last stored row.
    const uint8_t* row = table + palette * 4 + rowBytes * size_t(std::abs(h.height) - 1 - y);
    int index = 0;
    switch (bits) {
        case 24:
            // 24-bit pixels are stored blue, green, red.
            return QColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        case 8:
            index = row[x];
            break;
        case 4:
            // Two pixels per byte, the even x in the high nibble: x = 5 reads the low nibble of
            // byte 2.
            index = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
            break;
        case 1:
            // Eight pixels per byte, leftmost in the top bit: x = 10 reads byte 1 shifted right by
            // 5.
            index = (row[x / 8] >> (7 - x % 8)) & 1;
            break;
        default:
            return {};
    }
    // Palette entries are also blue, green, red, then a fourth byte that is skipped.
    return QColor(table[index * 4 + 2], table[index * 4 + 1], table[index * 4]);
}

int DibBitCount(FolioHandle handle) {
    DibView dib(handle);
    return dib.lock ? dib.header.bitCount : 0;
}

QSize DibSize(FolioHandle handle) {
    DibView dib(handle);
    return dib.lock ? QSize(dib.header.width, std::abs(dib.header.height)) : QSize();
}

}  // namespace folio::view::testing
