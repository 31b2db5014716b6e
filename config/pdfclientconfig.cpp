#include "config/pdfclientconfig.h"

#include "config/appconfig.h"
#include "config/convertconfig.h"
#include "config/historyconfig.h"

#include "app/pdfcommon.h"

#include <QDir>

PDFClientConfig::PDFClientConfig()
{
    // One level only; when the parent is missing the first file write creates the whole chain.
    const QString folder = AbstractConfig::configDir();
    if (!QDir(folder).exists())
        QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    m_historyConfig = std::make_unique<HistoryConfig>(nullptr);
    m_historyConfig->init();
    m_convertConfig = std::make_unique<ConvertConfig>();
    m_convertConfig->init();
    m_appConfig = std::make_unique<appConfig>(nullptr);
    m_appConfig->init();

    // The file dialogs remember their folders in the session state.
    appConfig *config = m_appConfig.get();
    PdfCommon::DialogFolderStore store;
    store.folder = [config](bool saving) {
        const SaveParamStruct param = config->getSaveParam();
        return saving ? param.lastSaveDir : param.lastOpenDir;
    };
    store.remember = [config](bool saving, const QString &folder) {
        SaveParamStruct param = config->getSaveParam();
        (saving ? param.lastSaveDir : param.lastOpenDir) = folder;
        config->setSaveParam(param);
    };
    PdfCommon::setDialogFolderStore(std::move(store));
}

PDFClientConfig::~PDFClientConfig()
{
    PdfCommon::setDialogFolderStore({});
}
