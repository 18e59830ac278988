// ViewerWindow: the document viewer's logic. It owns the loaded document (page
// list, page count, current page, display cells) and implements every
// operation by its name; it reaches the outside only through its ports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folio/handle.h"
#include "viewer/answer.hpp"
#include "viewer/image_libraries.hpp"
#include "viewer/ports.hpp"
#include "viewer/watermark.hpp"

namespace folio::viewer {

struct ViewerSettings {
    // Where config.ini, temp/, print/, TEMP_IMAGE.TXT and orvane.jpg live.
    std::string moduleFolder;
    // Base address used when "UrlLink" is missing or empty (written back).
    std::string defaultServerUrl;
    // Address the server-address dialog shows when "UrlLink" is missing.
    std::string dialogDefaultServerUrl;
    // Monotonic millisecond counter; a steady clock when empty.
    std::function<uint32_t()> tickCount;
    ImageLibraries libraries;
};

class ViewerWindow : public ComponentEvents {
  public:
    ViewerWindow(WindowPort& window, FetchPort& fetch, ShellPort& shell, ViewerSettings settings);
    ~ViewerWindow() override;
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    // Loading.
    void LoadDocument(const std::string& text);
    // "UrlLink" of the configuration file; when missing or empty, the default,
    // which is then written back.
    std::string ConfiguredServerUrl();
    // The part of LoadDocument the download control runs too: the request
    // "<baseUrl>/getimage?yxbh=<imageNumber>&pageno=0" (sent as given), the
    // download, and the answer read into page files in the temp folder, each
    // failure with its message. The stored image number names the decrypted
    // copies. True when the pages are in the temp folder.
    bool FetchDocument(const std::string& baseUrl, const std::string& imageNumber,
                       const std::string& storedImageNumber);
    std::string DownloadToCache(const std::string& url);
    static int ReadCountItem(std::FILE* file, long& offset);
    static std::string ReadTextItem(std::FILE* file, long& offset);
    bool ExtractPages(std::FILE* file, long& offset);
    bool ClearDocument();
    void ResetDocumentState();
    void ServerAddressCommand();

    // Pages and cells.
    void ShowImage();
    void ShowPage(int page);
    void NavigatePage(int kind);
    void CreateImgCtrl(const Rect& rect, const std::string& pageFileName);
    void DisplayPageFile(int cell, PageComponent& component, const std::string& path, int refresh);
    void SetImageIndex(int cell);

    // Commands and window messages.
    void OnCommand(int commandId, int notifyCode = 0);
    void OnResize(int width, int height);
    void OnShowWindow();
    void OnDestroy();
    // The control's mouse wheel: scrolls the current page; errors are swallowed.
    void ScrollCurrentPage(short direction, int amount);

    // Saving, printing, watermark.
    int SavePages();
    void PrintCurrentPage();
    FolioHandle StampWatermark(const std::string& pagePath, const std::string& watermarkPath);
    // The box a blend failure of the stamp shows (nothing for BlendError::None).
    void ReportBlendError(BlendError error);

    // Component events.
    void OnButtonDown(int cell, int button, int shift, int x, int y) override;
    void OnMouseMove(int cell, int button, int shift, int x, int y) override;
    void OnClick(int cell) override;
    void OnKeyDown(int cell, int keyCode, int shift) override;
    void OnDoubleClick(int cell) override;

    // State, for the window layer and for tests.
    int CurrentPage() const { return currentPage_; }
    int PageCount() const { return pageCount_; }
    const std::vector<std::string>& PageList() const { return pageList_; }
    const PageName& DocumentPageName() const { return pageName_; }
    const std::vector<int>& MarkFlags() const { return markFlags_; }
    int FitMode() const { return fitMode_; }
    int SelectedCell() const { return selectedCell_; }
    int MarkedPage() const { return markedPage_; }
    Rect MarkerRect() const { return markerRect_; }
    int CellCount() const { return static_cast<int>(cells_.size()); }
    bool CellVisible(int cell) const;
    Rect CellRect(int cell) const;
    const std::string& StoredImageNumber() const { return storedImageNumber_; }
    const std::string& TempFolder() const { return tempFolder_; }
    const std::string& DecryptedCopyBase() const { return decryptedCopyBase_; }
    const std::string& PrintTempFile() const { return printTempFile_; }
    const std::string& FirstHtmlPage() const { return firstHtmlPage_; }
    const std::string& ModuleFolder() const { return settings_.moduleFolder; }
    std::string ConfigPath() const;
    std::string WatermarkPath() const;
    std::string PageText() const;
    Rect ImageArea() const;

  private:
    struct Cell {
        std::unique_ptr<CellHost> host;
        Rect rect;
        int visible = 0;
        int lastButton = 0;
        bool connected = false;
    };

    PageComponent* CurrentComponent() const;
    void RefreshZoomPane();
    void RunPageCommand(int commandId);
    void ZoomBy(float factor);
    void CustomZoom();
    void SetZoom(float zoom);
    void Fit(int mode);
    void ShowBox(Owner owner, const std::string& text, const char* caption, Icon icon);
    bool WriteHtmlPage(const std::string& path, const std::string& picture, const std::string& first,
                       const std::string& previous, const std::string& next, const std::string& last);
    uint32_t Ticks() const;

    WindowPort& window_;
    FetchPort& fetch_;
    ShellPort& shell_;
    ViewerSettings settings_;

    int rows_ = 1;
    int columns_ = 1;
    int currentPage_ = 0;
    int pageCount_ = 0;
    int fitMode_ = 1;
    std::vector<std::string> pageList_;
    std::vector<int> markFlags_;
    PageName pageName_;
    std::vector<Cell> cells_;
    int selectedCell_ = -1;
    Rect markerRect_;
    int markedPage_ = -1;
    struct DragOrigin {
        int32_t scrollX = 0, scrollY = 0, mouseX = 0, mouseY = 0;
    } drag_;

    std::string tempFolder_;
    std::string storedImageNumber_;
    std::string decryptedCopyBase_;
    std::string printTempFile_;
    std::string firstHtmlPage_;
};

}  // namespace folio::viewer
