// Every text and control id of the download control: the progress dialog's
// controls with their initial texts, the labels the batch writes, the page
// writer's question and the two HTML templates of the written pages. UTF-8.
#pragma once

namespace folio::download {

// Controls of the progress dialog.
namespace control {
inline constexpr int kProgressBar = 201;
inline constexpr int kOpenFolderButton = 202;
inline constexpr int kCancelButton = 203;
inline constexpr int kCurrentFileLabel = 205;
inline constexpr int kPathLabel = 206;
inline constexpr int kTotalsLabel = 207;
inline constexpr int kAnimation = 209;
inline constexpr int kStateLabel = 210;
inline constexpr int kFinishedText = 211;
inline constexpr int kFinishedIcon = 212;
}  // namespace control

namespace text {

// Initial texts of the dialog's controls (the padding spaces are theirs).
inline constexpr const char* kAnimationInitial = "Animate1";
inline constexpr const char* kFinishedTextInitial = "下载完成";
inline constexpr const char* kStateLabelInitial = "正在下载：                  ";
inline constexpr const char* kCurrentFileInitial = "                                                  ";
inline constexpr const char* kProgressInitial = "Progress1";
inline constexpr const char* kPathLabelInitial = "下载地址：                                        ";
inline constexpr const char* kTotalsInitial = "下载完成：共 0 份 0 页                  ";
inline constexpr const char* kOpenFolder = "打开文件夹";
inline constexpr const char* kCancel = "取消";

// The finished state.
inline constexpr const char* kStateFinished = "已下载：";
inline constexpr const char* kClose = "关闭";

// Written during a batch.
inline constexpr const char* kPathLabelPrefix = "下载路径：";
inline constexpr const char* kTotalsFormat = "下载完成：共 %d 份 %d 页";
inline constexpr const char* kFromServerSuffix = "  来自 影像服务器";

// The page writer.
inline constexpr const char* kStampFailedQuestion = "增加图像水印失败, 是否以原图输出?";
// A page picture or HTML page that cannot be written is reported, and the document goes on.
inline constexpr const char* kWriteFailedBefore = "写入文件[";
inline constexpr const char* kWriteFailedAfter = "]失败!";

// The control's own drawing.
inline constexpr const char* kControlLabel = "ATL 3.0 : FolioGet";

// Template 105, the head of every page, used as it stands.
inline constexpr const char* kPageHead =
    "<html>\n"
    "<head><title>查看图片</title><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=gb2312\"></head>\n"
    "<script language=\"JavaScript\">function bbimg(o){ var zoom=parseInt(o.style.zoom, "
    "10)||100;zoom+=event.wheelDelta/12;if (zoom>0) o.style.zoom=zoom+'%'; return false; }</script>\n"
    "<body leftmargin=\"0\" topmargin=\"0\">\n"
    "<table width=\"100%\" border=0 align=center cellpadding=0 cellspacing=0>\n"
    "<tr><td width=\"100%\" height=50 valign=\"top\" colspan=4></td></tr>";

// Template 106, the body: printf-style, fields first, previous, next and last
// page link and the picture; "%%" stands for "%".
inline constexpr const char* kPageBody =
    "<tr><td width=\"25%%\" valign=\"top\"><div align=center><a href=\"%s\">首页</a></div></td>\n"
    "<td width=\"25%%\" valign=\"top\"><div align=center><a href=\"%s\">上一页</a></div></td>\n"
    "<td width=\"25%%\" valign=\"top\"><div align=center><a href=\"%s\">下一页</a></div></td>\n"
    "<td width=\"25%%\" valign=\"top\"><div align=center><a href=\"%s\">末页</a></div></td></tr>\n"
    "<tr><td width=\"100%%\" height=\"100%%\" valign=\"top\" colspan=4 align=\"center\" >\n"
    "<img border=\"0\" style=\"CURSOR: hand\" onclick=\"window.open(this.src);\" onmousewheel=\"return "
    "bbimg(this)\" src=\"%s\" width=\"800\"></td></tr>\n"
    "</table></body>\n"
    "</html>";

}  // namespace text
}  // namespace folio::download
