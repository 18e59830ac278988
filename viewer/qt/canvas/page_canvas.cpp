/*
 * Shows one decoded page from a PageStore as a widget and exposes its state through numeric-id
 * Put, Get and Call requests, each answered with a DispatchResult. Setting the file path runs
 * ShowFile, which obtains a shared page, resets turns and scroll, and adopts the store's prescaled
 * copy. Changes of zoom, turns or widget size pass through SetScroll, which clamps the scroll
 * offset. paintEvent draws a cached smooth copy when zoomed out and the full decoded image under a
 * transform when zoomed in. Mouse and key input becomes numeric button, modifier and key codes,
 * which go with the cell index to the event sink when one is set.
 */
#include "page_canvas.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "viewer/ids.hpp"

namespace folio::view {

namespace {

using folio::viewer::DispatchResult;
using folio::viewer::Variant;
namespace dispid = folio::viewer::dispid;

const QColor kSurround(228, 231, 236);
const QColor kShadow(0, 0, 0, 40);
constexpr const char* kTypeMismatch = "type mismatch";
constexpr const char* kBadArguments = "wrong number of arguments";
constexpr const char* kBadZoom = "zoom out of range";
constexpr const char* kNotShown = "无法显示图像文件: ";

// A number out of any numeric variant (a VARIANT coerces them alike).
bool AsNumber(const Variant& value, double& number) {
    // The comma expression stores the number and returns true. False means the variant holds
    // another alternative, such as a string.
    if (const auto* b = std::get_if<bool>(&value)) return number = *b ? 1 : 0, true;
    if (const auto* s = std::get_if<int16_t>(&value)) return number = *s, true;
    if (const auto* i = std::get_if<int32_t>(&value)) return number = *i, true;
    if (const auto* f = std::get_if<float>(&value)) return number = *f, true;
    return false;
}

// One code per button: left 1, right 2, middle 4. Other buttons give 0.
int ButtonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

int ButtonsHeld(Qt::MouseButtons buttons) {
    // The same codes combined as a mask, so left and middle held together give 5.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int ShiftCode(Qt::KeyboardModifiers modifiers) {
    // Shift 1, Control 2 and Alt 4, combined as a mask.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace

// Maps a Qt key to the viewer's key code. Keys not listed give 0.
int VirtualKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_PageUp:
            return folio::viewer::input::kKeyPageUp;
        case Qt::Key_PageDown:
            return folio::viewer::input::kKeyPageDown;
        case Qt::Key_Left:
            return folio::viewer::input::kKeyLeft;
        case Qt::Key_Up:
            return folio::viewer::input::kKeyUp;
        case Qt::Key_Right:
            return folio::viewer::input::kKeyRight;
        case Qt::Key_Down:
            return folio::viewer::input::kKeyDown;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Shift:
            return 0x10;
        case Qt::Key_Control:
            return 0x11;
        case Qt::Key_Alt:
            return 0x12;
        default:
            // Qt's digit and letter keys equal their ASCII codes, so they pass through unchanged.
            if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
                return qtKey;
            return 0;
    }
}

PageCanvas::PageCanvas(PageStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    // paintEvent fills its whole update area itself, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The canvas takes focus only on a click, so key events reach it once it has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
}

PageCanvas::~PageCanvas() = default;

void PageCanvas::SetEventSink(folio::viewer::ComponentEvents* sink, int cell) {
    sink_ = sink;
    cell_ = cell;
}

const QImage& PageCanvas::Picture() const {
    // A static empty image keeps the returned reference valid when no page is shown.
    static const QImage none;
    return page_ ? page_->image : none;
}

DispatchResult PageCanvas::Put(int id, const Variant& value) {
    double number = 0;
    switch (id) {
        case dispid::kFilePath: {
            const auto* path = std::get_if<std::string>(&value);
            // Only a string path is accepted. An empty string clears the page.
            if (path == nullptr) return DispatchResult::Error(kTypeMismatch);
            return ShowFile(*path);
        }
        case dispid::kZoom:
            if (!AsNumber(value, number)) return DispatchResult::Error(kTypeMismatch);
            // The range test is negated so that a NaN fails as well.
            if (!(number >= 0.01 && number <= 100000.0)) return DispatchResult::Error(kBadZoom);
            zoom_ = float(number);
            // The zoomed size has changed, so the scroll is clamped again.
            SetScroll(scroll_);
            update();
            return DispatchResult::Value();
        case dispid::kScrollX:
        case dispid::kScrollY:
            if (!AsNumber(value, number)) return DispatchResult::Error(kTypeMismatch);
            // int() drops the fraction. SetScroll clamps the value and repaints only when it
            // moves.
            SetScroll(id == dispid::kScrollX ? QPoint(int(number), scroll_.y())
                                             : QPoint(scroll_.x(), int(number)));
            return DispatchResult::Value();
        case dispid::kDisplaySetting17:
        case dispid::kDisplaySetting21:
        case dispid::kCreationSetting24:
        case dispid::kCreationSetting32:
        case dispid::kCreationSetting33:
        case dispid::kCreationSetting38:
        case dispid::kFirstBindSetting:
            if (!AsNumber(value, number)) return DispatchResult::Error(kTypeMismatch);
            // The original variant is stored, not the converted number, so Get returns it
            // unchanged.
            settings_[id] = value;
            return DispatchResult::Value();
        default:
            // Any other id fails with an empty message.
            return DispatchResult::Error("");
    }
}

DispatchResult PageCanvas::Get(int id) {
    // Sizes are given after turning: with one quarter turn, an 800 x 600 picture reports width
    // 600.
    const QSize turned = TurnedPictureSize();
    switch (id) {
        case dispid::kFilePath:
            return DispatchResult::Value(path_);
        case dispid::kZoom:
            return DispatchResult::Value(zoom_);
        case dispid::kScrollX:
            return DispatchResult::Value(int32_t{scroll_.x()});
        case dispid::kScrollY:
            return DispatchResult::Value(int32_t{scroll_.y()});
        case dispid::kImageShown:
            return DispatchResult::Value(HasPicture());
        case dispid::kImageHeight19:
            return DispatchResult::Value(int32_t{turned.height()});
        case dispid::kImageWidth39:
            return DispatchResult::Value(int32_t{turned.width()});
        default:
            // Settings read back what Put stored. A setting never put fails like an unknown id.
            if (auto it = settings_.find(id); it != settings_.end()) return DispatchResult::Value(it->second);
            return DispatchResult::Error("");
    }
}

DispatchResult PageCanvas::Call(int id, const std::vector<Variant>& arguments) {
    double first = 0, second = 0;
    switch (id) {
        case dispid::kRedraw:
            update();
            return DispatchResult::Value();
        case dispid::kFit:
            if (arguments.size() != 1 || !AsNumber(arguments[0], first))
                return DispatchResult::Error(kBadArguments);
            // Modes 0 to 2 pass. A fraction such as 1.5 also passes and is truncated to 1.
            if (first < 0 || first > 2) return DispatchResult::Error(kBadArguments);
            Fit(int(first));
            return DispatchResult::Value();
        case dispid::kRotateLeft:
        case dispid::kRotateRight:
        case dispid::kRotate180:
            // Zero or one argument is allowed, and the argument is never read.
            if (arguments.size() > 1) return DispatchResult::Error(kBadArguments);
            // A left turn is three quarter turns the same way, so turns_ counts quarter turns in
            // the direction painter.rotate uses.
            Turn(id == dispid::kRotateLeft ? 3 : id == dispid::kRotateRight ? 1 : 2);
            return DispatchResult::Value();
        case dispid::kScroll: {
            if (arguments.size() != 2 || !AsNumber(arguments[0], first) || !AsNumber(arguments[1], second))
                return DispatchResult::Error(kBadArguments);
            // The amount is clamped to plus or minus 1e9 before int conversion so it fits an int.
            // The result still passes through SetScroll's clamp.
            const int amount = int(std::clamp(second, -1e9, 1e9));
            QPoint target = scroll_;
            switch (int(first)) {
                case folio::viewer::scroll::kDown:
                    target.ry() += amount;
                    break;
                case folio::viewer::scroll::kUp:
                    target.ry() -= amount;
                    break;
                case folio::viewer::scroll::kRight:
                    target.rx() += amount;
                    break;
                case folio::viewer::scroll::kLeft:
                    target.rx() -= amount;
                    break;
                default:
                    return DispatchResult::Error(kBadArguments);
            }
            SetScroll(target);
            return DispatchResult::Value();
        }
        case dispid::kClearRegion:
            // Four arguments are required, yet the whole scaled copy is dropped rather than one
            // region.
            if (arguments.size() != 4) return DispatchResult::Error(kBadArguments);
            DropScaledCopy();
            return DispatchResult::Value();
        case dispid::kClearDisplay:
            DropScaledCopy();
            return DispatchResult::Value();
        // Accepted, and does nothing.
        case dispid::kAfterClick:
            return DispatchResult::Value();
        default:
            return DispatchResult::Error("");
    }
}

DispatchResult PageCanvas::ShowFile(const std::string& path) {
    std::shared_ptr<const DecodedPage> page;
    // An empty path leaves page null, which clears the display.
    if (!path.empty()) {
        std::string error;
        page = store_.Obtain(path, error);
        // On failure the previous page, path and view stay as they were, since nothing has been
        // assigned yet. The store's message follows the prefix.
        if (!page) return DispatchResult::Error(kNotShown + error);
    }
    page_ = std::move(page);
    path_ = path;
    // Turns and scroll reset for the new file, while zoom is kept.
    turns_ = 0;
    scroll_ = QPoint();
    DropScaledCopy();
    // The store's prescaled copy is adopted together with its view key. ScaledCopyForView rebuilds
    // it if zoom or turns no longer match.
    if (page_ && !page_->scaled.isNull()) {
        scaledView_ = page_->scaledView;
        scaled_ = page_->scaled;
    }
    update();
    return DispatchResult::Value();
}

QSize PageCanvas::TurnedPictureSize() const {
    if (!page_) return QSize(0, 0);
    const QSize size = page_->image.size();
    return turns_ % 2 ? size.transposed() : size;
}

QSize PageCanvas::DeviceViewport() const {
    const qreal ratio = devicePixelRatioF();
    // The widget size in device pixels: 800 x 600 at ratio 1.5 gives 1200 x 900. Fit works in
    // these units.
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

QSizeF PageCanvas::ZoomedLogicalSize() const {
    if (!page_) return QSizeF(0, 0);
    // ZoomedSize is in device pixels, and dividing by the ratio gives widget units.
    return QSizeF(ZoomedSize(TurnedPictureSize(), zoom_)) / devicePixelRatioF();
}

void PageCanvas::SetScroll(QPoint position) {
    const QSizeF page = ZoomedLogicalSize();
    // The furthest scroll is the ceiled page size less the widget size, and never below 0. A
    // 1000.4-wide page in an 800-wide widget allows 0 to 201.
    const int maxX = std::max(0, int(std::ceil(page.width())) - width());
    const int maxY = std::max(0, int(std::ceil(page.height())) - height());
    const QPoint clamped(std::clamp(position.x(), 0, maxX), std::clamp(position.y(), 0, maxY));
    // An unchanged position returns early, so no repaint is queued.
    if (clamped == scroll_) return;
    scroll_ = clamped;
    update();
}

void PageCanvas::Fit(int mode) {
    if (!page_) return;
    // The fit zoom is measured against device pixels, the same units ZoomedSize uses.
    zoom_ = FitZoom(TurnedPictureSize(), DeviceViewport(), mode);
    SetScroll(scroll_);
    update();
}

void PageCanvas::Turn(int quarterTurns) {
    if (!page_) return;
    // Kept within 0 to 3: a half turn from 3 gives (3 + 2) % 4 = 1.
    turns_ = (turns_ + quarterTurns) % 4;
    SetScroll(scroll_);
    update();
}

void PageCanvas::DropScaledCopy() {
    scaled_ = QImage();
    scaledView_ = ScaledView{};
}

QRectF PageCanvas::PageRect() const {
    const QSizeF size = ZoomedLogicalSize();
    // A page narrower than the widget is centred and ignores the scroll, while a wider one is
    // shifted by it. Height works the same way.
    const qreal x = size.width() < width() ? (width() - size.width()) / 2 : -scroll_.x();
    const qreal y = size.height() < height() ? (height() - size.height()) / 2 : -scroll_.y();
    return QRectF(QPointF(x, y), size);
}

const QImage* PageCanvas::ScaledCopyForView() {
    const ScaledView view{ZoomedSize(TurnedPictureSize(), zoom_), turns_};
    // The copy is rebuilt only when it is missing or was made for another zoomed size or turn
    // count. Callers must already have a page.
    if (scaled_.isNull() || !(scaledView_ == view)) {
        scaledView_ = view;
        scaled_ = ScaledCopy(page_->image, view);
    }
    return &scaled_;
}

void PageCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), kSurround);
    if (!page_) return;
    const QRectF target = PageRect();
    // A soft edge so that a white page stands apart from the surround.
    painter.fillRect(target.translated(1, 2).adjusted(-1, -1, 1, 1), kShadow);
    const QSize device = ZoomedSize(TurnedPictureSize(), zoom_);
    const QSize picture = TurnedPictureSize();
    // Compares turned widths: a device width no wider than the picture means zoomed out.
    if (device.width() <= picture.width()) {
        // Zoomed out (or at 100 %): the smooth copy, one of its pixels per device pixel.
        // (Drawn into the logical rectangle: the copy is not touched, so never copied.)
        painter.drawImage(target, *ScaledCopyForView());
    } else {
        // Zoomed in: the decoded picture under a transform, only the part shown.
        painter.setClipRect(event->rect());
        painter.translate(target.center());
        painter.rotate(90.0 * turns_);
        // The picture is drawn centred on the origin after rotating. For odd turns its sides are
        // swapped, so once rotated it fills target.
        const QSizeF unturned = turns_ % 2 ? target.size().transposed() : target.size();
        painter.drawImage(QRectF(QPointF(-unturned.width() / 2, -unturned.height() / 2), unturned),
                          page_->image);
    }
    // Only frames that drew a page are counted and signalled, because the early return above skips
    // both.
    ++paintCount_;
    emit pagePainted();
}

void PageCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The largest allowed scroll depends on the widget size, so a resize clamps it again.
    SetScroll(scroll_);
}

void PageCanvas::mousePressEvent(QMouseEvent* event) {
    pressInside_ = true;
    // toPoint rounds the fractional position to whole pixels.
    const QPoint at = event->position().toPoint();
    if (sink_)
        sink_->OnButtonDown(cell_, ButtonCode(event->button()), ShiftCode(event->modifiers()), at.x(),
                            at.y());
}

void PageCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (sink_)
        sink_->OnMouseMove(cell_, ButtonsHeld(event->buttons()), ShiftCode(event->modifiers()), at.x(),
                           at.y());
}

void PageCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that got the press even after the pointer has left it, so
    // the position is checked. pressInside_ is cleared on every release.
    const bool click = pressInside_ && rect().contains(event->position().toPoint());
    pressInside_ = false;
    if (click && sink_) sink_->OnClick(cell_);
}

void PageCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // This takes the place of the second click's press, which therefore sends no OnButtonDown.
    // Setting pressInside_ lets that click's release still report OnClick.
    pressInside_ = true;
    if (sink_) sink_->OnDoubleClick(cell_);
    event->accept();
}

void PageCanvas::keyPressEvent(QKeyEvent* event) {
    // Keys that VirtualKeyCode does not know are sent with code 0.
    if (sink_) sink_->OnKeyDown(cell_, VirtualKeyCode(event->key()), ShiftCode(event->modifiers()));
}

}  // namespace folio::view
