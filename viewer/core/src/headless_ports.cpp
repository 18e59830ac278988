/*
 * A page component and a window that need no display. The component remembers only the file path.
 * It reports zoom 100, no image shown and 0 for every other property, and it accepts every call.
 * The window passes message boxes and wait-cursor changes to optional callbacks, and answers Ok
 * when no box callback is set.
 */
#include "viewer/headless_ports.hpp"

#include "viewer/ids.hpp"

namespace folio::viewer {

DispatchResult HeadlessComponent::Put(int dispid, const Variant& value) {
    if (dispid == dispid::kFilePath) path_ = value;
    return DispatchResult::Value();
}

DispatchResult HeadlessComponent::Get(int dispid) {
    if (dispid == dispid::kFilePath) return DispatchResult::Value(path_);
    if (dispid == dispid::kZoom) return DispatchResult::Value(100.0f);
    if (dispid == dispid::kImageShown) return DispatchResult::Value(false);
    return DispatchResult::Value(int32_t{0});
}

DispatchResult HeadlessComponent::Call(int, const std::vector<Variant>&) { return DispatchResult::Value(); }

Answer HeadlessWindow::ShowMessage(const MessageBoxRequest& request) {
    return onBox ? onBox(request) : Answer::Ok;
}

void HeadlessWindow::SetWaitCursor(bool on) {
    if (onWaitCursor) onWaitCursor(on);
}

}  // namespace folio::viewer
