#pragma once

#include "convert/convertdefines.h"
#include "widgets/absdialogwidget.h"

#include <QColor>
#include <QSharedPointer>

class NornaBaseData;
class PdfConvertConfig;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;
class VyxComboBoxCheck;

namespace ConvertSettingValues {
// The OCR languages' engine names, in the order of their stored codes.
QStringList engineLanguages();
// The resolution of each "ImageQuality" index.
int imageDpi(int quality);
// Values outside their lists ("Ocr", "ImageQuality", "pdfAFormat") read as the factory value; language codes
// outside the list are dropped, and an empty result reads as the factory language.
void normalize(PdfConvertConfig *config);
// The engine names of the stored language codes, in stored order; a code that is not a number counts as 0.
QList<QString> languagesOf(const QStringList &codes);
} // namespace ConvertSettingValues

// What the four settings dialogs share: the reset button in the frame's bottom row and the white background.
class ConvertSettingBase : public AbsDialogWidget
{
    Q_OBJECT
public:
    QWidget *DefBottomWidget() override;
    ~ConvertSettingBase() override;

    virtual void loadConfig(QSharedPointer<NornaBaseData> data) = 0;
    virtual void updateOption() = 0;
    QPushButton *resetButton() const { return m_reset; }

protected:
    ConvertSettingBase(const QString &resetText, int resetWidth, QWidget *parent);
    // Loads "Custom" into the controls and wires the reset button to "Default".
    void finishSetup();

    QPushButton *m_reset = nullptr;
};

// The OCR mode and language controls of the Word and Excel dialogs.
class OcrSettingControls
{
public:
    QComboBox *ocr = nullptr;
    VyxComboBoxCheck *languages = nullptr;
    void load(const PdfConvertConfig &config);
    void store(PdfConvertConfig *config) const;
};

class WordSetting : public ConvertSettingBase
{
    Q_OBJECT
public:
    WordSetting(Convert::Type type, QWidget *parent = nullptr);
    void loadConfig(QSharedPointer<NornaBaseData> data) override;
    void updateOption() override;
    bool isOpenOcr() const { return m_openOcr; }

    QComboBox *ocrBox() const { return m_controls.ocr; }
    VyxComboBoxCheck *languageBox() const { return m_controls.languages; }

public slots:
    void OnCurrentIndexChanged(int index);

private:
    Convert::Type m_type;
    bool m_openOcr = false;
    OcrSettingControls m_controls;
};

class ExcelSetting : public ConvertSettingBase
{
    Q_OBJECT
public:
    explicit ExcelSetting(QWidget *parent = nullptr);
    void loadConfig(QSharedPointer<NornaBaseData> data) override;
    void updateOption() override;
    bool isOpenOcr() const;

    QComboBox *ocrBox() const { return m_controls.ocr; }
    VyxComboBoxCheck *languageBox() const { return m_controls.languages; }
    QRadioButton *singleSheet() const { return m_singleSheet; }
    QRadioButton *eachTable() const { return m_eachTable; }

public slots:
    void OnCurrentIndexChanged(int index);

private:
    OcrSettingControls m_controls;
    QRadioButton *m_singleSheet = nullptr;
    QRadioButton *m_eachTable = nullptr;
};

class ImageSetting : public ConvertSettingBase
{
    Q_OBJECT
public:
    ImageSetting(Convert::Type type, QWidget *parent = nullptr);
    void loadConfig(QSharedPointer<NornaBaseData> data) override;
    void updateOption() override;
    void setConverType(Convert::Type type) { m_type = type; }
    void upState() {}

    QComboBox *qualityBox() const { return m_quality; }

public slots:
    void OnColorClicked();
    void slotDefaultClicked();
    void slotButtonGroupClicked(int) {}

private:
    Convert::Type m_type;
    QComboBox *m_quality = nullptr;
    QRadioButton *m_pageToImage = nullptr;
    QButtonGroup *m_group = nullptr;
    QColor m_color;
};

class PDFASetting : public ConvertSettingBase
{
    Q_OBJECT
public:
    explicit PDFASetting(QWidget *parent = nullptr);
    void loadConfig(QSharedPointer<NornaBaseData> data) override;
    void updateOption() override;

    QComboBox *standardBox() const { return m_standard; }

private:
    QComboBox *m_standard = nullptr;
};
