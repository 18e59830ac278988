// Every text the desktop tool's windows show, side by side.
#pragma once

#include <QString>

namespace picdesk::texts {

// Used as the caption of every message box from the Qt dialog port.
inline const QString kProductTitle = QStringLiteral("Folio 图片工具");

// Main window.
inline const QString kMenuNewJob = QStringLiteral("新建资料");
inline const QString kMenuSettings = QStringLiteral("系统设置");
inline const QString kMenuExit = QStringLiteral("退出");
inline const QString kHintToPdf = QStringLiteral("转成PDF");
inline const QString kHintAbout = QStringLiteral("关于");

// Settings window.
inline const QString kSettingsCaption = QStringLiteral("系统设置");
inline const QString kTabPicture = QStringLiteral("图片压缩");
inline const QString kTabPdf = QStringLiteral("PDF生成");
inline const QString kLabelWidth = QStringLiteral("宽度：");
inline const QString kLabelHeight = QStringLiteral("高度：");
inline const QString kLabelAutomatic = QStringLiteral("0表示自动");
inline const QString kLabelQuality = QStringLiteral("质量：");
inline const QString kLabelGray = QStringLiteral("黑白：");
inline const QString kLabelMaxSize = QStringLiteral("图片最大：");
// CompressWorkingCopy multiplies the size limit by 1000, so this unit means 1000 bytes, not 1024.
inline const QString kLabelKilo = QStringLiteral("K");
// A limit of 0 skips the shrinking loop entirely, because CompressWorkingCopy runs it only while
// the limit is above 0.
inline const QString kLabelNoLimit = QStringLiteral("0表示不做限制");
inline const QString kLabelSavePath = QStringLiteral("保存路径：");
inline const QString kLabelLeft = QStringLiteral("左边距：");
inline const QString kLabelTop = QStringLiteral("上边距：");
inline const QString kLabelGap = QStringLiteral("图片间距：");
inline const QString kLabelFileName = QStringLiteral("文件名称：");
inline const QString kButtonOk = QStringLiteral("确认");
inline const QString kButtonCancel = QStringLiteral("取消");
inline const QString kFolderPickerTitle = QStringLiteral("请指定文件夹");
inline const QString kBadWidth = QStringLiteral("图片宽度格式不正确！");
inline const QString kBadHeight = QStringLiteral("图片高度格式不正确！");
inline const QString kBadMaxSize = QStringLiteral("图片最大值格式不正确！");
inline const QString kBadLeft = QStringLiteral("pdf图片左边格式不正确！");
inline const QString kBadTop = QStringLiteral("pdf图片上边格式不正确！");

// PDF window.
inline const QString kPdfCaption = QStringLiteral("生成PDF");
// The delete button removes the last label and shifts the pictures up, so the labels always stay
// numbered in order.
inline const QString kButtonAddPage = QStringLiteral("增加页");
inline const QString kButtonDeletePage = QStringLiteral("删除页");
// The up and down buttons swap the pictures only; the labels stay in place.
inline const QString kButtonUp = QStringLiteral("上移页");
inline const QString kButtonDown = QStringLiteral("下移页");
inline const QString kLabelChoosePicture = QStringLiteral("选择图片：");
inline const QString kButtonChoosePicture = QStringLiteral("浏览…");
// Runs the compression and PDF job from the PDF window.
inline const QString kButtonBuild = QStringLiteral("生成");
inline const QString kButtonExit = QStringLiteral("退出");
// Shown by the PDF window's page buttons and picture chooser when no page is selected.
inline const QString kSelectPage = QStringLiteral("请选择页数！");
// Shown when the PDF file name is blank after trimming.
inline const QString kEnterFileName = QStringLiteral("请输入文件名称！");
// Shown when every page has been deleted.
inline const QString kNoPictures = QStringLiteral("未导入图片！");
// Joined as this text, the folder, "/" and kSavedInEnd.
inline const QString kSavedIn = QStringLiteral("生成的文件已经保存在");
inline const QString kSavedInEnd = QStringLiteral("中！");
// The picture dialog's filter, in the form the tool has always used:
// pairs of description and patterns separated by '|'.
inline const QString kPictureFilter = QStringLiteral(
    "支持的所有图片格式|*.jpg;*.gif;*.bmp;*.tif;*.emf;*.wmf;*.ico;*.png|*.jpg|*.jpg|*.gif|*.gif|*.bmp|*.bmp|"
    "*.tif|*.tif|*.emf|*.emf|*.wmf|*.wmf|*.ico|*.ico|*.png|*.png");

// Page label n (1-based).
inline QString PageLabel(int n) { return QStringLiteral("第%1页").arg(n); }

}  // namespace picdesk::texts
