/*
 * Builds the option dialogs of the Word, Excel, image and PDF/A targets and checks the values they
 * exchange with the stored configuration. A dialog creates its controls, then loads the custom
 * configuration into them; its reset button sends the default configuration through the same
 * loadConfig. Choices are handed to ConvertConfig::save in updateOption, so a reset saves nothing
 * by itself. Combo box positions are the stored values, which ties the order of the items to the
 * tables and limits here. Loading normalizes the values first, so that an index out of range never
 * reaches a control.
 */
#include "convert/batch/convertsetting.h"

#include "app/nornabasedata.h"
#include "app/singleton.h"
#include "config/convertconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfconvertconfig.h"
#include "widgets/dialogmgr.h"
#include "widgets/vyxcomboboxcheck.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Position in the OCR box, where 2 is "Disable OCR Recognition".
constexpr int kDefaultOcr = 2;
constexpr int kDefaultImageQuality = 0;
// Position in the PDF/A box, where 3 is "PDF/A-2b".
constexpr int kDefaultPdfA = 3;
// Indexed by the position in the image quality box of ImageSetting, so both must change together:
// position 5 is the item "300" and gives 300.
const int kImageDpi[] = {96, 72, 96, 120, 150, 300, 450, 600, 1200};
constexpr int kImageQualityCount = int(sizeof(kImageDpi) / sizeof(kImageDpi[0]));
// Must equal the number of items in the PDF/A box, since normalize replaces any index from here
// on.
constexpr int kPdfACount = 11;

ConvertConfig *convertConfig()
{
    return Singleton<PDFClientConfig>::instance()->convertConfig();
}

// Text that is no decimal number gives 0, which is the code of the first language, so the range
// checks of the callers let it pass.
int languageCode(const QString &text)
{
    bool ok = false;
    const int code = text.toInt(&ok, 10);
    return ok ? code : 0;
}

QLabel *boldLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedHeight(22);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

// The position is stored as the ocr value: 0 for all files, 1 for scanned ones, 2 for none. The
// dialogs test for 2 to grey out the languages, so the order of the items must stay.
QComboBox *ocrModeBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("ocr"));
    box->setFixedSize(432, 32);
    box->addItems({QObject::tr("All Files"), QObject::tr("Only Scanned PDF"), QObject::tr("Disable OCR Recognition")});
    return box;
}

// An item's position is its language code and must name the same language as that position in
// engineLanguages: item 1, "Chinese Simplified", goes with "ChinesePRC", and item 4 is English in
// both lists.
VyxComboBoxCheck *makeLanguageBox(QWidget *parent)
{
    auto *box = new VyxComboBoxCheck(parent);
    box->setObjectName(QStringLiteral("languages"));
    box->setFixedSize(432, 32);
    box->addItems({QObject::tr("Arabic"), QObject::tr("Chinese Simplified"), QObject::tr("Chinese Traditional"),
                   QObject::tr("Dutch"), QObject::tr("English"), QObject::tr("French"), QObject::tr("German"),
                   QObject::tr("Indonesian"), QObject::tr("Italian"), QObject::tr("Japanese"), QObject::tr("Korean"),
                   QObject::tr("Portuguese"), QObject::tr("Russian"), QObject::tr("Spanish"), QObject::tr("Thai"),
                   QObject::tr("Turkish")});
    QObject::connect(box, &VyxComboBoxCheck::checkOneLanguages, box, [] {
        DialogMgr::InforExec(QStringLiteral("warning"), QStringLiteral("Select at least one language."),
                             TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
    });
    return box;
}

// The tip under the language box: more languages make recognition slower.
QHBoxLayout *languageTip(const char *labelName, QWidget *parent)
{
    // Made without an owner: the layout the caller adds it to takes it over, while the labels
    // belong to parent from the start.
    auto *row = new QHBoxLayout;
    auto *prompt = new QLabel(parent);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setFixedSize(16, 16);
    prompt->setPixmap(QIcon(QStringLiteral(":/img/convert/prompt.svg")).pixmap(16, 16));
    auto *text = new QLabel(QObject::tr("More than three languages will slow down OCR recognition speed."), parent);
    text->setObjectName(QLatin1String(labelName));
    text->setFixedHeight(20);
    text->setStyleSheet(QStringLiteral("color:rgb(102, 103, 105)\n"));
    row->addWidget(prompt);
    row->addWidget(text);
    row->addStretch();
    return row;
}

// The space that closes a form. Only the Word form's is a raised panel; elsewhere a bordered box would read as a
// field that takes no typing.
QFrame *closingFrame(QWidget *parent, bool panel = false)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("CovertLineFrame"));
    if (panel) {
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
    }
    frame->setFixedHeight(24);
    return frame;
}

QVBoxLayout *formLayout(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(8);
    return layout;
}

// Null data gives null, which each loadConfig takes as nothing to load, leaving its controls as
// they are.
PdfConvertConfig *valuesOf(const QSharedPointer<NornaBaseData> &data)
{
    return data ? data->GetTypedArguments<PdfConvertConfig>() : nullptr;
}

} // namespace

// The position in this list is the code kept in the configuration. Inserting a name in the middle
// would shift the meaning of codes already saved, and the items of makeLanguageBox have to follow
// any change.
QStringList ConvertSettingValues::engineLanguages()
{
    return {QStringLiteral("Arabic"),      QStringLiteral("ChinesePRC"), QStringLiteral("ChineseTaiwan"),
            QStringLiteral("Dutch"),       QStringLiteral("English"),    QStringLiteral("French"),
            QStringLiteral("German"),      QStringLiteral("Indonesian"), QStringLiteral("Italian"),
            QStringLiteral("Japanese"),    QStringLiteral("Korean"),     QStringLiteral("PortugueseStandard"),
            QStringLiteral("Russian"),     QStringLiteral("Spanish"),    QStringLiteral("Thai"),
            QStringLiteral("Turkish")};
}

// A position outside the table falls back to the default one, so both -1 and 9 give 96.
int ConvertSettingValues::imageDpi(int quality)
{
    if (quality < 0 || quality >= kImageQualityCount)
        quality = kDefaultImageQuality;
    return kImageDpi[quality];
}

// Changes the configuration in place. A bad index is replaced by its default instead of being
// moved to the nearest valid one: an ocr value of 7 becomes 2, and a pdfAFormat of 11 becomes 3.
void ConvertSettingValues::normalize(PdfConvertConfig *config)
{
    if (config->ocr < 0 || config->ocr > 2)
        config->ocr = kDefaultOcr;
    if (config->imageQuality < 0 || config->imageQuality >= kImageQualityCount)
        config->imageQuality = kDefaultImageQuality;
    if (config->pdfAFormat < 0 || config->pdfAFormat >= kPdfACount)
        config->pdfAFormat = kDefaultPdfA;
    // Valid codes keep their order and are written back as plain numbers; the rest are dropped.
    // With 16 languages the codes run from 0 to 15, so "04", "16" becomes "4". Repeated codes
    // stay.
    QStringList codes;
    const int count = int(engineLanguages().size());
    for (const QString &code : std::as_const(config->ocrLanguages)) {
        const int value = languageCode(code);
        if (value >= 0 && value < count)
            codes.append(QString::number(value));
    }
    // Recognition is never left without a language: code 4, English, steps in when no code
    // survives.
    if (codes.isEmpty())
        codes.append(QStringLiteral("4"));
    config->ocrLanguages = codes;
}

// Turns stored codes into the engine's names, in the same order: "4", "6" gives English, German.
// Codes out of range are skipped, so the result can be empty for a list that normalize has not
// seen.
QList<QString> ConvertSettingValues::languagesOf(const QStringList &codes)
{
    const QStringList names = engineLanguages();
    QList<QString> languages;
    for (const QString &code : codes) {
        const int value = languageCode(code);
        if (value >= 0 && value < names.size())
            languages.append(names.at(value));
    }
    return languages;
}

// The reset button is made without a parent here and handed out by DefBottomWidget, so it does not
// belong to the form's own layout; the destructor disposes of it.
ConvertSettingBase::ConvertSettingBase(const QString &resetText, int resetWidth, QWidget *parent)
    : AbsDialogWidget(parent)
{
    m_reset = new QPushButton(resetText);
    m_reset->setObjectName(QStringLiteral("RestoreDefault"));
    m_reset->setFixedSize(resetWidth, 32);
}

QWidget *ConvertSettingBase::DefBottomWidget()
{
    return m_reset;
}

ConvertSettingBase::~ConvertSettingBase()
{
    // Deletion waits for the event loop, so the button is not destroyed in the middle of handling
    // one of its own events.
    m_reset->deleteLater();
}

// A derived constructor calls this last, because loadConfig writes to the controls and they must
// exist by then. The base constructor could not do it, as it runs before any of them is made.
void ConvertSettingBase::finishSetup()
{
    loadConfig(convertConfig()->getConfig(ConvertConfig::CustomConfig));
    // Looks the defaults up at each click and puts them in the controls; they are saved only if
    // updateOption follows.
    connect(m_reset, &QPushButton::clicked, this,
            [this] { loadConfig(convertConfig()->getConfig(ConvertConfig::DefaultConfig)); });
}

// Expects normalized values, since the ocr value is used as a box position unchecked.
void OcrSettingControls::load(const PdfConvertConfig &config)
{
    ocr->setCurrentIndex(config.ocr);
    // Set here as well as in the index handler, because currentIndexChanged is not emitted when
    // the position stays the same.
    languages->setEnabled(config.ocr != 2);
    // Old ticks go first; otherwise a reset would add the default languages to those already
    // chosen.
    languages->clearState();
    for (const QString &code : config.ocrLanguages) {
        const int value = languageCode(code);
        if (value >= 0 && value < languages->count())
            languages->setCheckedItem(value);
    }
}

// The languages are stored even when recognition is off, so the choice is there again once it is
// turned on.
void OcrSettingControls::store(PdfConvertConfig *config) const
{
    config->ocr = ocr->currentIndex();
    config->ocrLanguages = languages->getCheckedItem();
}

WordSetting::WordSetting(Convert::Type type, QWidget *parent)
    : ConvertSettingBase(QStringLiteral("Reset"), 88, parent)
    , m_type(type)
{
    setObjectName(QStringLiteral("WordSetting"));
    setFixedSize(480, 224);
    setWindowTitle(tr("Convert to Word (.%1)").arg(Convert::enumToString(type)));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    QVBoxLayout *layout = formLayout(this);
    layout->addWidget(boldLabel(tr("OCR Recognition"), "label", this));
    m_controls.ocr = ocrModeBox(this);
    layout->addWidget(m_controls.ocr);
    layout->addWidget(boldLabel(tr("Languages Recognition"), "label_2", this));
    m_controls.languages = makeLanguageBox(this);
    layout->addWidget(m_controls.languages);
    layout->addLayout(languageTip("label_3", this));
    layout->addWidget(closingFrame(this, true));
    // Connected before finishSetup, so the load at the end of the constructor already passes
    // through the handler.
    connect(m_controls.ocr, &QComboBox::currentIndexChanged, this, &WordSetting::OnCurrentIndexChanged);
    finishSetup();
}

// Greying out the language box leaves its ticks alone, so switching recognition off and on again
// keeps the selection.
void WordSetting::OnCurrentIndexChanged(int index)
{
    m_controls.languages->setEnabled(index != 2);
}

void WordSetting::loadConfig(QSharedPointer<NornaBaseData> data)
{
    PdfConvertConfig *config = valuesOf(data);
    if (!config)
        return;
    ConvertSettingValues::normalize(config);
    m_controls.load(*config);
    // Loading can raise the flag but does not lower it; updateOption sets it either way from the
    // mode chosen.
    if (config->ocr != 2)
        m_openOcr = true;
}

// Fills a new set of values with the OCR mode and languages alone. The WordPptSave tag passed
// along tells save which kind of settings it is given.
void WordSetting::updateOption()
{
    QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(0);
    auto *config = data->CreateArguments<PdfConvertConfig>();
    m_controls.store(config);
    m_openOcr = config->ocr != 2;
    convertConfig()->save(ConvertConfig::WordPptSave, data);
}

ExcelSetting::ExcelSetting(QWidget *parent) : ConvertSettingBase(QStringLiteral("Reset"), 88, parent)
{
    setObjectName(QStringLiteral("ExcelSetting"));
    setFixedSize(480, 318);
    setWindowTitle(tr("Convert to Excel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    QVBoxLayout *layout = formLayout(this);
    layout->addWidget(boldLabel(tr("Conversion settings"), "label", this));
    // The two radio buttons share this dialog as parent, which makes them exclusive without a
    // button group.
    m_singleSheet = new QRadioButton(tr("Create single worksheet for the document"), this);
    m_singleSheet->setObjectName(QStringLiteral("singleSheet"));
    m_eachTable = new QRadioButton(tr("Create worksheet for each table"), this);
    m_eachTable->setObjectName(QStringLiteral("eachTable"));
    layout->addWidget(m_singleSheet);
    layout->addWidget(m_eachTable);
    layout->addWidget(boldLabel(tr("OCR Recognition"), "label_2", this));
    m_controls.ocr = ocrModeBox(this);
    layout->addWidget(m_controls.ocr);
    layout->addWidget(boldLabel(tr("Languages Recognition"), "label_3", this));
    m_controls.languages = makeLanguageBox(this);
    layout->addWidget(m_controls.languages);
    layout->addLayout(languageTip("label_4", this));
    layout->addWidget(closingFrame(this));
    connect(m_controls.ocr, &QComboBox::currentIndexChanged, this, &ExcelSetting::OnCurrentIndexChanged);
    finishSetup();
}

void ExcelSetting::OnCurrentIndexChanged(int index)
{
    m_controls.languages->setEnabled(index != 2);
}

// Reads the box as it stands, so a choice not yet saved already counts.
bool ExcelSetting::isOpenOcr() const
{
    return m_controls.ocr->currentIndex() != 2;
}

void ExcelSetting::loadConfig(QSharedPointer<NornaBaseData> data)
{
    PdfConvertConfig *config = valuesOf(data);
    if (!config)
        return;
    ConvertSettingValues::normalize(config);
    m_controls.load(*config);
    // 0 is the single sheet and 2 a sheet for each table. Any other value ticks neither button,
    // and updateOption has a branch for that case.
    if (config->excelConvert == 0)
        m_singleSheet->setChecked(true);
    else if (config->excelConvert == 2)
        m_eachTable->setChecked(true);
}

void ExcelSetting::updateOption()
{
    QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(0);
    auto *config = data->CreateArguments<PdfConvertConfig>();
    m_controls.store(config);
    // With neither button ticked the stored value is written back: a 1 loaded into a new dialog is
    // still 1 after saving, instead of turning into whatever a new set of values holds.
    if (m_singleSheet->isChecked())
        config->excelConvert = 0;
    else if (m_eachTable->isChecked())
        config->excelConvert = 2;
    else
        config->excelConvert = valuesOf(convertConfig()->getConfig(ConvertConfig::CustomConfig))->excelConvert;
    convertConfig()->save(ConvertConfig::ExcelSave, data);
}

ImageSetting::ImageSetting(Convert::Type type, QWidget *parent)
    : ConvertSettingBase(QStringLiteral("Reset"), 88, parent)
    , m_type(type)
{
    setObjectName(QStringLiteral("ImageSetting"));
    setFixedSize(480, 188);
    setWindowTitle(tr("Convert to Image"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    QVBoxLayout *layout = formLayout(this);
    layout->addWidget(boldLabel(tr("Image Setting"), "label", this));
    m_pageToImage = new QRadioButton(tr("Each page of the PDF as separate images"), this);
    m_pageToImage->setObjectName(QStringLiteral("pageToImage"));
    m_pageToImage->setFixedHeight(20);
    m_pageToImage->setChecked(true);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // The id 1 is the same number that loadConfig looks for in imageConvert.
    m_group->addButton(m_pageToImage, 1);
    layout->addWidget(m_pageToImage);
    layout->addWidget(boldLabel(tr("Image Quality"), "label_2", this));
    auto *row = new QHBoxLayout;
    m_quality = new QComboBox(this);
    m_quality->setObjectName(QStringLiteral("imageQuality"));
    m_quality->setFixedSize(408, 32);
    // These items run parallel to kImageDpi, and the position is what gets stored; an item added
    // here needs its entry there.
    m_quality->addItems({tr("Keep Original DPI"), tr("72"), tr("96"), tr("120"), tr("150"), tr("300"), tr("450"),
                         tr("600"), tr("1200")});
    auto *prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setFixedSize(16, 16);
    prompt->setPixmap(QIcon(QStringLiteral(":/img/convert/prompt.svg")).pixmap(16, 16));
    prompt->setToolTip(QStringLiteral(
        "Using a higher DPI when converting documents\nmay result in software freeze or slower conversion."));
    row->addWidget(m_quality);
    row->addWidget(prompt);
    layout->addLayout(row);
    layout->addWidget(closingFrame(this));
    connect(m_group, &QButtonGroup::idClicked, this, &ImageSetting::slotButtonGroupClicked);
    // Does the work of finishSetup itself, with the reset going through slotDefaultClicked. The
    // load has to stay behind the creation of the controls it fills.
    loadConfig(convertConfig()->getConfig(ConvertConfig::CustomConfig));
    connect(m_reset, &QPushButton::clicked, this, &ImageSetting::slotDefaultClicked);
}

void ImageSetting::OnColorClicked()
{
    m_color = QColorDialog::getColor(Qt::white, nullptr, QString());
}

void ImageSetting::slotDefaultClicked()
{
    loadConfig(convertConfig()->getConfig(ConvertConfig::DefaultConfig));
}

// Normalizing first keeps imageQuality within the nine items of the box; an index beyond them
// would leave the box without a selection.
void ImageSetting::loadConfig(QSharedPointer<NornaBaseData> data)
{
    PdfConvertConfig *config = valuesOf(data);
    if (!config)
        return;
    ConvertSettingValues::normalize(config);
    m_quality->setCurrentIndex(config->imageQuality);
    if (config->imageConvert == 1)
        m_pageToImage->setChecked(true);
}

// Starts from the stored custom configuration, not from a new set of values as the other dialogs
// do, so fields without a control in use here, such as imageConvert, go back to save with the
// values they had.
void ImageSetting::updateOption()
{
    const QSharedPointer<NornaBaseData> data = convertConfig()->getConfig(ConvertConfig::CustomConfig);
    PdfConvertConfig *config = valuesOf(data);
    config->imageQuality = m_quality->currentIndex();
    convertConfig()->save(ConvertConfig::ImageSave, data);
}

PDFASetting::PDFASetting(QWidget *parent) : ConvertSettingBase(QStringLiteral("Restore"), 104, parent)
{
    setObjectName(QStringLiteral("PDFASetting"));
    setFixedSize(480, 114);
    setWindowTitle(tr("Convert to PDF/A"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(tr("PDF/A Standard"), this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    m_standard = new QComboBox(this);
    m_standard->setFixedSize(432, 32);
    m_standard->addItems({tr("PDF/A-1a"), tr("PDF/A-1b"), tr("PDF/A-2a"), tr("PDF/A-2b"), tr("PDF/A-2u"),
                          tr("PDF/A-3a"), tr("PDF/A-3b"), tr("PDF/A-3u"), tr("PDF/A-a4"), tr("PDF/A-4e"),
                          tr("PDF/A-4f")});
    // Levels the conversion library cannot make are shown, but cannot be chosen.
    if (auto *model = qobject_cast<QStandardItemModel *>(m_standard->model())) {
        // The position doubles as the format number asked of the library. Disabling an item stops
        // the user from picking it, but setCurrentIndex could still select it, which is why
        // loadConfig checks support again.
        for (int index = 0; index < m_standard->count(); ++index)
            model->item(index)->setEnabled(PdfConverterSupportsPdfA(index));
    }
    layout->addWidget(label);
    layout->addWidget(m_standard);
    // Gives the box a valid choice even if finishSetup finds no values to load.
    m_standard->setCurrentIndex(3);
    finishSetup();
}

void PDFASetting::loadConfig(QSharedPointer<NornaBaseData> data)
{
    PdfConvertConfig *config = valuesOf(data);
    if (!config)
        return;
    ConvertSettingValues::normalize(config);
    // normalize checks only that the number is one of the eleven. A stored 8 passes that test, and
    // if the library cannot make that level, it is replaced by 3 here before the box shows it.
    if (!PdfConverterSupportsPdfA(config->pdfAFormat))
        config->pdfAFormat = kDefaultPdfA;
    m_standard->setCurrentIndex(config->pdfAFormat);
}

// Sets pdfAFormat alone in a new set of values; the position in the box is the format number, and
// PdfASave marks what kind of settings is being saved.
void PDFASetting::updateOption()
{
    QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(0);
    data->CreateArguments<PdfConvertConfig>()->pdfAFormat = m_standard->currentIndex();
    convertConfig()->save(ConvertConfig::PdfASave, data);
}
