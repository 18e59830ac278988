/*
 * Builds the settings window with a Picture tab and a PDF tab. The fields are filled first with
 * the window defaults, then with what the settings file holds. CheckedFields turns the fields into
 * Settings, stopping at the first number that does not read. OK saves the result and hides the
 * window; Cancel only hides it. The number fields share one event filter that refuses printable
 * keys other than digits and '-'. Warnings, beeps and the folder picker all go through Dialogs().
 */
#include "option_window.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ports.hpp"
#include "texts.hpp"

namespace picdesk {

namespace {

// Zero margins line the row up with the form's other fields; the trailing stretch keeps the
// widgets at the left. Path rows pass false and keep the stretch out.
QWidget* Row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) layout->addWidget(w);
    if (stretch) layout->addStretch(1);
    return row;
}

QToolButton* FolderButton(const char* name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(QStringLiteral("…"));
    return button;
}

}  // namespace

QLineEdit* OptionWindow::NumberField(const char* name) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setMaximumWidth(120);
    // Each number field routes its key presses through this window's eventFilter.
    field->installEventFilter(this);
    return field;
}

OptionWindow::OptionWindow(std::string configPath, QWidget* parent)
    : QWidget(parent, Qt::Window), configPath_(std::move(configPath)) {
    setObjectName("fOption");
    setWindowTitle(texts::kSettingsCaption);

    edtPicWidth = NumberField("edtPicWidth");
    edtPicHeight = NumberField("edtPicHeight");
    tbQrt = new QSlider(Qt::Horizontal);
    tbQrt->setObjectName("tbQrt");
    tbQrt->setRange(0, 100);
    tbQrt->setMinimumWidth(200);
    lblQA = new QLabel;
    lblQA->setObjectName("lblQA");
    lblQA->setMinimumWidth(30);
    chkGray = new QCheckBox;
    chkGray->setObjectName("chkGray");
    edtPicMaxSize = NumberField("edtPicMaxSize");
    edtPicPath = new QLineEdit;
    edtPicPath->setObjectName("edtPicPath");
    // Read-only: the path changes only through the folder button next to it.
    edtPicPath->setReadOnly(true);
    edtPicPath->setMinimumWidth(260);
    auto* picFolderButton = FolderButton("bsSkinSpeedButton2");

    edtPdfleft = NumberField("edtPdfleft");
    edtPdfTop = NumberField("edtPdfTop");
    edtPdfGap = NumberField("edtPdfGap");
    edtPdfFileName = new QLineEdit;
    edtPdfFileName->setObjectName("edtPdfFileName");
    edtPdfFileName->setMinimumWidth(200);
    edtPdfPath = new QLineEdit;
    edtPdfPath->setObjectName("edtPdfPath");
    edtPdfPath->setReadOnly(true);
    edtPdfPath->setMinimumWidth(260);
    auto* pdfFolderButton = FolderButton("bsSkinSpeedButton1");

    auto* pictureTab = new QWidget;
    auto* pictureForm = new QFormLayout(pictureTab);
    pictureForm->addRow(texts::kLabelWidth, Row({edtPicWidth, new QLabel(texts::kLabelAutomatic)}));
    pictureForm->addRow(texts::kLabelHeight, Row({edtPicHeight, new QLabel(texts::kLabelAutomatic)}));
    pictureForm->addRow(texts::kLabelQuality, Row({tbQrt, lblQA}));
    pictureForm->addRow(texts::kLabelGray, chkGray);
    pictureForm->addRow(texts::kLabelMaxSize, Row({edtPicMaxSize, new QLabel(texts::kLabelKilo),
                                                   new QLabel(texts::kLabelNoLimit)}));
    pictureForm->addRow(texts::kLabelSavePath, Row({edtPicPath, picFolderButton}, false));

    auto* pdfTab = new QWidget;
    auto* pdfForm = new QFormLayout(pdfTab);
    pdfForm->addRow(texts::kLabelLeft, edtPdfleft);
    pdfForm->addRow(texts::kLabelTop, edtPdfTop);
    auto* gapLabel = new QLabel(texts::kLabelGap);
    pdfForm->addRow(gapLabel, edtPdfGap);
    // The gap is kept in the file but the layout does not use it.
    gapLabel->hide();
    edtPdfGap->hide();
    pdfForm->addRow(texts::kLabelFileName, edtPdfFileName);
    pdfForm->addRow(texts::kLabelSavePath, Row({edtPdfPath, pdfFolderButton}, false));

    tabs = new QTabWidget;
    tabs->addTab(pictureTab, texts::kTabPicture);
    tabs->addTab(pdfTab, texts::kTabPdf);

    okButton = new QPushButton(texts::kButtonOk);
    okButton->setObjectName("bsSkinButton1");
    cancelButton = new QPushButton(texts::kButtonCancel);
    cancelButton->setObjectName("bsSkinButton2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &OptionWindow::bsSkinButton1Click);
    connect(cancelButton, &QPushButton::clicked, this, &OptionWindow::bsSkinButton2Click);
    connect(tbQrt, &QSlider::valueChanged, this, &OptionWindow::tbQrtChange);
    connect(pdfFolderButton, &QToolButton::clicked, this, &OptionWindow::bsSkinSpeedButton1Click);
    connect(picFolderButton, &QToolButton::clicked, this, &OptionWindow::bsSkinSpeedButton2Click);

    // The window as designed; the file then overrides what it holds.
    Fill(WindowDefaults());
    // Creates the file if needed so that LoadSettings finds one; if it still cannot be read, the
    // fields keep the defaults.
    EnsureConfig();
    LoadSettings();
}

void OptionWindow::Fill(const Settings& s) {
    edtPicWidth->setText(QString::number(s.picWidth));
    edtPicHeight->setText(QString::number(s.picHeight));
    tbQrt->setValue(s.quality);
    // setValue emits valueChanged only when the value changes, so the label is set directly for a
    // quality equal to the slider's current value.
    tbQrtChange(tbQrt->value());
    chkGray->setChecked(s.gray);
    edtPicMaxSize->setText(QString::number(s.maxSize));
    edtPicPath->setText(QString::fromStdString(s.picPath));
    edtPdfleft->setText(QString::number(s.pdfLeft));
    edtPdfTop->setText(QString::number(s.pdfTop));
    edtPdfGap->setText(QString::number(s.pdfGap));
    edtPdfFileName->setText(QString::fromStdString(s.pdfFileName));
    edtPdfPath->setText(QString::fromStdString(s.pdfFilePath));
}

void OptionWindow::EnsureConfig() { picdesk::EnsureConfig(configPath_); }

void OptionWindow::LoadSettings() {
    // A file that cannot be read leaves the fields as they are.
    if (auto s = picdesk::LoadSettings(configPath_)) Fill(*s);
}

void OptionWindow::SaveSettings() {
    // Called after CheckedFields passed, so the numbers read.
    if (auto s = CheckedFields()) picdesk::SaveSettings(configPath_, *s);
}

std::optional<Settings> OptionWindow::CheckedFields() {
    struct Check {
        QLineEdit* field;
        // The messages are references to the text constants, which outlive this array.
        const QString& message;
        Tab tab;
        // A pointer to the int member lets one loop write each parsed number into its field of s.
        int Settings::*value;
    };
    // The order of this table is the order of the warnings: only the first bad field is reported.
    // With both width and left bad, only the width warning appears, on the Picture tab.
    const Check checks[] = {
        {edtPicWidth, texts::kBadWidth, kPictureTab, &Settings::picWidth},
        {edtPicHeight, texts::kBadHeight, kPictureTab, &Settings::picHeight},
        {edtPicMaxSize, texts::kBadMaxSize, kPictureTab, &Settings::maxSize},
        {edtPdfleft, texts::kBadLeft, kPdfTab, &Settings::pdfLeft},
        {edtPdfTop, texts::kBadTop, kPdfTab, &Settings::pdfTop},
    };
    Settings s;
    for (const Check& check : checks) {
        auto number = ParseWholeNumber(check.field->text().toStdString());
        if (!number) {
            Dialogs().Warn(this, check.message);
            ShowOnTab(check.tab);
            check.field->setFocus();
            return std::nullopt;
        }
        // Only fields that read are stored; a failed read has already returned above.
        s.*check.value = *number;
    }
    // The gap is not checked; a gap that does not read is kept as 0.
    s.pdfGap = ParseWholeNumber(edtPdfGap->text().toStdString()).value_or(0);
    s.quality = tbQrt->value();
    s.gray = chkGray->isChecked();
    s.picPath = edtPicPath->text().toStdString();
    s.pdfFileName = edtPdfFileName->text().toStdString();
    s.pdfFilePath = edtPdfPath->text().toStdString();
    return s;
}

void OptionWindow::ShowOnTab(Tab tab) {
    // The enum values match the order in which the tabs were added: 0 is Picture and 1 is PDF.
    tabs->setCurrentIndex(tab);
    show();
    raise();
    activateWindow();
}

void OptionWindow::bsSkinButton1Click() {
    // A bad field keeps the window open, with the warning shown and focus on that field.
    if (!CheckedFields()) return;
    SaveSettings();
    hide();
}

// Only hides the window; nothing is written to the file.
void OptionWindow::bsSkinButton2Click() { hide(); }

void OptionWindow::tbQrtChange(int value) { lblQA->setText(QString::number(value)); }

void OptionWindow::bsSkinSpeedButton1Click() {
    QString folder = Dialogs().PickFolder(this, texts::kFolderPickerTitle);
    // An empty result means the picker was cancelled, so the old path stays.
    if (!folder.isEmpty()) edtPdfPath->setText(folder);
}

void OptionWindow::bsSkinSpeedButton2Click() {
    QString folder = Dialogs().PickFolder(this, texts::kFolderPickerTitle);
    if (!folder.isEmpty()) edtPicPath->setText(folder);
}

bool OptionWindow::eventFilter(QObject* watched, QEvent* event) {
    // Number fields take digits and the minus sign as typed input; other
    // printable keys are refused with a beep. Editing keys pass.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        // The static_cast is sound because the event type was checked as KeyPress.
        auto* key = static_cast<QKeyEvent*>(event);
        // Clipboard and undo shortcuts pass, so pasted text is not filtered here; CheckedFields
        // catches it when OK is pressed.
        if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) ||
            key->matches(QKeySequence::Cut) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::Undo))
            return false;
        const QString text = key->text();
        // Keys without printable text, such as Backspace, arrows or Enter, fall through to the
        // default handling.
        if (!text.isEmpty() && text[0].isPrint()) {
            const QChar c = text[0];
            // '-' is accepted anywhere in the field, so "1-2" can be typed; ParseWholeNumber
            // decides when OK is pressed.
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))) {
                Dialogs().Beep();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace picdesk
