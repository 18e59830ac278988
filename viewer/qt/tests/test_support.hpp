// Helpers shared by the viewer's window tests: a temporary folder, a
// recorder for message boxes, and the colour of a pixel of a DIB handle.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "folio/handle.h"
#include "folio/qt/message_box.hpp"
#include "viewer/ports.hpp"

namespace folio::view::testing {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Answers every message box with `answer` and keeps the requests.
class MessageBoxRecorder {
  public:
    explicit MessageBoxRecorder(folio::viewer::Answer answer = folio::viewer::Answer::Ok);
    ~MessageBoxRecorder();
    std::vector<folio::viewer::MessageBoxRequest> requests;
    folio::viewer::Answer answer;
};

// A 24-bit test picture: left half red, right half blue, a green square of
// 20 x 20 in the top left corner.
QImage TestPicture(int width, int height);

// The colour of the picture in a DIB handle at (x, y) from the top.
QColor DibPixel(FolioHandle handle, int x, int y);
int DibBitCount(FolioHandle handle);
QSize DibSize(FolioHandle handle);

}  // namespace folio::view::testing
