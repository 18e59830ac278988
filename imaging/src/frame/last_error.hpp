// The last-error text and the call frame that every exported operation shares.
//
// Each exported function except PXMGetLastErrorInfo runs its body through
// RunCall: the text is emptied first, the arguments are tested in the order the
// operation documents, the first failing test stores its fixed message (Fail)
// and the failure result goes back. An exception never leaves the library: it
// ends the call with the failure result.
#pragma once

#include <string_view>

namespace pixmill {

// The fixed messages. Spacing differs between some of them on purpose: callers
// compare the texts, and each operation uses the form listed for it.
inline constexpr char kC1001NullHandle[] = "error C1001: image handle is null";
inline constexpr char kC1001NullHandlePaste[] = "error C1001:  image handle is null";
inline constexpr char kC1001NullHandleCopy[] = "error C1001: error C1001: image handle is null";
inline constexpr char kC1002UnsupportedFormat[] = "error C1002: not support this image format";
inline constexpr char kC1003CreateHandleFail[] = "error C1003: create handle fail";
inline constexpr char kC1004AllocateFail[] = "error C1004:  allocate memory fail";
inline constexpr char kC1005LoadScannerTiffFail[] = "error C1005:  load kofax tiff image fail";
inline constexpr char kC1006SaveScannerTiffFail[] = "error C1006:  save kofax tiff image fail";
inline constexpr char kC1007CropRangeZero[] = "error C1007:  crop range is zero";
inline constexpr char kC1008DeleteRangeZero[] = "error C1008:  delete range is zero";
inline constexpr char kC1009ResampleRangeZero[] = "error C1009:  resample range is zero";
inline constexpr char kC1010PosOutOfImage[] = "error C1010:  pos is out of image";
inline constexpr char kC1010PosOutOfImagePaste[] = "error C1010: pos is out of image";
inline constexpr char kC1011DpiZero[] = "error C1011:  DPI Value is zero";
inline constexpr char kC1012ImageInfoNull[] = "error C1012:  image info is null";
inline constexpr char kC1013CreateFileFail[] = "error C1013:  create file fail";
inline constexpr char kC1014AlreadyGray[] = "error C1014:  gray image,needn't grayscale";
inline constexpr char kC1015AlreadyBinary[] = "error C1015:  binary image,needn't binarization";
inline constexpr char kC1016HandleArrayTooSmall[] = "error C1016:  'HandleNum' is small than image Frame";

// The calling thread's text (1024 bytes with its NUL; longer texts are cut):
// each thread has its own buffer, so calls on two threads never race on it.
inline constexpr size_t kLastErrorCapacity = 1024;
void ClearLastError();
void SetLastError(std::string_view text);
const char* LastErrorText();

// Stores the message and hands back the failure result:
//   if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
template <class Result>
Result Fail(std::string_view text, Result result) {
    SetLastError(text);
    return result;
}

// The call frame: RunCall(failureResult, [&] { ...; return result; }).
template <class Result, class Body>
Result RunCall(Result failure, Body&& body) noexcept {
    ClearLastError();
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace pixmill
