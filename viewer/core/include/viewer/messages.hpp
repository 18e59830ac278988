// Every text the viewer shows: status panes, message boxes, dialogs and the
// context menu, gathered here so they can be read side by side. UTF-8.
#pragma once

#include <span>

#include "viewer/ids.hpp"

namespace folio::viewer::text {

// Captions.
inline constexpr const char* kCaptionError = "错误";
// Captions pass to ShowBox as a const char* and end up in MessageBoxRequest::caption, next to
// texts such as kDownloadFailed.
inline constexpr const char* kCaptionWarning = "警告";
inline constexpr const char* kCaptionHint = "提示";
inline constexpr const char* kCaptionInformation = "信息";

// Status bar.
inline constexpr const char* kStatusBarName = "first status bar";
inline constexpr const char* kVersion = "Orvane Folioview V1.0.6";
inline constexpr const char* kPagePaneInitial = "当前页数/总页数";
// A printf format with two %d fields filled in order. For example, 3 and 12 give "第3页/共12页".
inline constexpr const char* kPageTextFormat = "第%d页/共%d页";
// %% prints a literal percent sign, so a value of 150 gives "缩放比例: 150%".
inline constexpr const char* kZoomTextFormat = "缩放比例: %d%%";

// Loading.
inline constexpr const char* kDownloading = "从影像服务器下载文件...";
inline constexpr const char* kDownloadFailedPane = "下载影像文件失败!";
// %.3f keeps three decimals of the seconds, so 1.23456 is shown as "1.235 s".
inline constexpr const char* kDownloadTimeFormat = "下载图像时间: %.3f s";
// The "\n" splits the message box text into two lines: the failure, then the hint about the server
// address.
inline constexpr const char* kDownloadFailed = "从影像服务器下载文件失败! \n请检查服务器地址配置是否正确!";
inline constexpr const char* kOpenCacheFileFailed = "打开本地临时影像文件失败!";
inline constexpr const char* kServerReportedFailure = "从影像服务器下载文件失败! \n影像服务器返回失败信息!";
inline constexpr const char* kPageBeyondCount = "控件调用输入参数不符，控件将定位到最后一页影像文件!";
inline constexpr const char* kNameItemFailed = "解析影像文件名称或版本信息失败，服务器返回信息格式错误!";
inline constexpr const char* kExtractFailed = "解析影像文件内容失败!";

// Server-address dialog (292).
inline constexpr const char* kServerDialogCaption = "连接服务器配置";
inline constexpr const char* kServerDialogPrompt = "请输入影像系统服务器的地址（URL）：";
inline constexpr const char* kServerDialogNote =
    "注意，对于区分局客户端，如分局已配置缓存服务器，则输入缓存服务器地址";
inline constexpr const char* kServerDialogLabel = "地址:";
inline constexpr const char* kServerAddressWarning =
    "警告：影像服务器地址配置不正确将会导致影像文件不能正确浏览!\n确认修改影像服务器地址吗?";
// The character after & is the button's keyboard mnemonic, O for OK and C for Cancel.
inline constexpr const char* kButtonOk = "确定(&O)";
inline constexpr const char* kButtonCancel = "取消(&C)";

// Go-to dialog (294).
inline constexpr const char* kGoToCaption = "跳转到";
inline constexpr const char* kGoToPrompt = "请输入跳转目标页码：";
// This matches the "1" that WindowPort::AskPageNumber puts in the field of dialog 294.
inline constexpr const char* kGoToInitial = "1";

// Custom zoom dialog (208).
inline constexpr const char* kCustomZoomCaption = "自定义大小";
inline constexpr const char* kCustomZoomPrompt = "设定图像缩放的大小(%), 100表示与原图像大小一致";
inline constexpr const char* kCustomZoomLabel = "比例大小(%)：";
// This matches the "100" that WindowPort::AskCustomZoom starts dialog 208 with.
inline constexpr const char* kCustomZoomInitial = "100";
inline constexpr const char* kCustomZoomRange = "请输入合适的值(2-2000)!";

// Page display component.
inline constexpr const char* kComponentCallFailed = "对不起，控件执行操作失败...";
inline constexpr const char* kImageOperationFailedPane = "对不起,图像操作失败...";
inline constexpr const char* kImageOperationFailed =
    "对不起，控件执行图像操作失败,请尝试使用用相似功能操作...";
inline constexpr const char* kComponentUnavailable = "创建图像显示控件失败,不能显示影像!";

// Command names shown in the message pane.
inline constexpr const char* kNameZoom25 = "25%大小";
inline constexpr const char* kNameZoom50 = "50%大小";
inline constexpr const char* kNameZoom100 = "100%大小";
inline constexpr const char* kNameZoom200 = "200%大";
inline constexpr const char* kNameZoomIn = "放大";
inline constexpr const char* kNameZoomOut = "缩小";
inline constexpr const char* kNameCustomZoom = "自定义大小";
inline constexpr const char* kNameFitWindow = "适应窗体";
inline constexpr const char* kNameFitWidth = "适应宽度";
inline constexpr const char* kNameFitHeight = "适应高度";
inline constexpr const char* kNameRotateRight = "向右旋转";
inline constexpr const char* kNameRotateLeft = "向左旋转";
inline constexpr const char* kNameRotate180 = "旋转180度";
inline constexpr const char* kNameSave = "保存图像";
inline constexpr const char* kNamePrint = "打印图像";

// Saving.
inline constexpr const char* kPickFolderTitle = "请选择保存目录路径：";
inline constexpr const char* kSaving = "正在保存图像到本地目录...";
// The adjacent literals join into one format with a single %s, filled with an HTML file name. The
// "\n" puts the browser hint on its own line.
inline constexpr const char* kSaveSucceededFormat =
    "图像保存成功，请使用下列的HTML文件:%s浏览图像!"
    "\n提示：如在浏览器中图像显示效果较差，请单独打开相应的图像文件";
// The file name goes between the Before and After halves, inside the brackets they open and close.
inline constexpr const char* kDecryptFailedBefore = "解密图像文件[";
inline constexpr const char* kDecryptFailedAfter = "]失败,不能保存影像文件!";
// A picture or HTML page that cannot be created stops the save with this text.
inline constexpr const char* kWriteFailedBefore = "写入文件[";
inline constexpr const char* kWriteFailedAfter = "]失败,不能保存影像文件!";

// Printing.
inline constexpr const char* kPrintFileFailedBefore =
    "生成临时打印文件失败，不能打印图像!\n如已打开临时图像[";
inline constexpr const char* kPrintFileFailedAfter = "],请关闭!";

// Watermark blending.
inline constexpr const char* kBlendCaption = "ERROR";
// Paired by name with BlendError::NullHandle and BlendError::LockFailed, the failures that
// BlendImages can report.
inline constexpr const char* kBitmapHandleNull = "HANDLE OF BITMAP IS NULL";
inline constexpr const char* kBitmapLockFailed = "GLOBALLOCK OPRATION FAILED";

// Context menu (204): its popup "开始" holds these entries; a null text is a separator.
struct MenuItem {
    // A null text marks a separator; separator entries carry command 0.
    const char* text;
    int command;
};
struct MenuPopup {
    // A separator popup pairs its null title with an empty item span.
    const char* title;  // null: a separator between popups
    std::span<const MenuItem> items;
};
inline constexpr const char* kContextMenuTitle = "开始";
// Three entries: save and print with a separator between them.
inline constexpr MenuItem kFileMenu[] = {{"保存", command::kSave}, {nullptr, 0}, {"打印", command::kPrint}};
inline constexpr MenuItem kViewMenu[] = {{"向右旋转", command::kRotateRight},
                                         {"向左旋转", command::kRotateLeft},
                                         {"180度旋转", command::kRotate180}};
// Twelve entries in three groups split by two separators: stepwise and custom zoom, the four fixed
// zooms, then the three fit modes.
inline constexpr MenuItem kImageMenu[] = {{"放大", command::kZoomIn},
                                          {"缩小", command::kZoomOut},
                                          {"自定义大小", command::kCustomZoom},
                                          {nullptr, 0},
                                          {"25%", command::kZoom25},
                                          {"50%", command::kZoom50},
                                          {"100%", command::kZoom100},
                                          {"200%", command::kZoom200},
                                          {nullptr, 0},
                                          {"适应窗体", command::kFitWindow},
                                          {"适应宽度", command::kFitWidth},
                                          {"适应高度", command::kFitHeight}};
// The only entries here that are absent from the command names above.
inline constexpr MenuItem kHelpMenu[] = {{"帮助", command::kHelp}, {"关于", command::kAbout}};
// Six entries: four popups, with separators after the file popup and after the image popup. Each
// array converts implicitly to its std::span.
inline constexpr MenuPopup kContextMenu[] = {{"文件", kFileMenu},  {nullptr, {}}, {"查看(&V)", kViewMenu},
                                             {"图像", kImageMenu}, {nullptr, {}}, {"帮助", kHelpMenu}};

}  // namespace folio::viewer::text
