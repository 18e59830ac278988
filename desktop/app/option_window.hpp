// TfOption: the settings window ("系统设置"). Its fields are the live
// settings that compression and PDF building read.
#pragma once

#include <QWidget>
#include <optional>

#include "compress.hpp"
#include "settings.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QPushButton;

namespace picdesk {

class OptionWindow : public QWidget {
    Q_OBJECT
  public:
    // Runs FormCreate: EnsureConfig and LoadSettings on `configPath`.
    explicit OptionWindow(std::string configPath, QWidget* parent = nullptr);

    enum Tab { kPictureTab = 0, kPdfTab = 1 };

    void EnsureConfig();
    void LoadSettings();
    void SaveSettings();

    // The fields as settings; nullopt when a number field does not read as a
    // number, after warning about it and showing that field (as "确认" does).
    std::optional<Settings> CheckedFields();
    // Shows the window, brings it to the front, on `tab`.
    void ShowOnTab(Tab tab);

    // Fields by their names.
    QLineEdit* edtPicWidth;
    QLineEdit* edtPicHeight;
    QSlider* tbQrt;
    QLabel* lblQA;
    QCheckBox* chkGray;
    QLineEdit* edtPicMaxSize;
    QLineEdit* edtPicPath;
    QLineEdit* edtPdfleft;
    QLineEdit* edtPdfTop;
    QLineEdit* edtPdfGap;
    QLineEdit* edtPdfFileName;
    QLineEdit* edtPdfPath;
    QTabWidget* tabs;
    QPushButton* okButton;
    QPushButton* cancelButton;

  public slots:
    void bsSkinButton1Click();  // 确认
    void bsSkinButton2Click();  // 取消
    void tbQrtChange(int value);
    void bsSkinSpeedButton1Click();  // folder of the PDF file
    void bsSkinSpeedButton2Click();  // folder of the pictures

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Fill(const Settings& s);
    QLineEdit* NumberField(const char* name);
    std::string configPath_;
};

}  // namespace picdesk
