#include "app/framework.h"

#include "app/afterfirstpaint.h"

#include "app/nornalog.h"
#include "app/publicmodulemanager.h"
#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "app/toolutil.h"

#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QResource>
#include <QStandardPaths>
#include <QThread>
#include <QTranslator>
#include <QUuid>

#include <memory>
#include <utility>

Framework::Framework(QObject *) : QObject(nullptr)
{
    // Before the engine makes its log folder, so that nothing of ours is made readable to others first.
    secureAppDataDirs();
    VYX_SetLogPath(logDir().toUtf8().constData());
}

Framework::~Framework() = default;

QString Framework::logDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/PdfLog/");
}

void Framework::secureAppDataDirs()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ToolUtil::mkPrivatePath(root);
    // Folders of earlier versions were made with the default mode; the root alone already keeps others out, the
    // folders in it are tightened too in case the root is opened up again.
    ToolUtil::makeFolderPrivate(root);
    const QFileInfoList folders =
        QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders)
        ToolUtil::makeFolderPrivate(folder.absoluteFilePath());
    ToolUtil::mkPrivatePath(logDir());
}

void Framework::initLog()
{
    const QString folder = logDir();
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time);
    for (int i = 20; i < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
    NornaLog *log = NornaLog::GetNornaLog();
    log->SetLogPath(QDir(folder));
    qInstallMessageHandler(NornaLog::NornaLogMessage);
}

void Framework::initDir()
{
    const QString temp = PdfCommon::TempDir();
    // Stale working-copy entries are dropped only when the folder already existed.
    if (QDir(temp).exists())
        PdfCommon::CleanUpTemp();
    else
        ToolUtil::mkPrivatePath(temp);
    // Private copies of open documents go beside the working copies: the user's disk, not a memory-backed /tmp.
    VYX_SetSnapshotFolder(temp);
}

void Framework::initStyle()
{
    QResource::registerResource(QCoreApplication::applicationDirPath() + QStringLiteral("/res/generalres.rcc"));
    QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
    if (qss.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    } else {
        qWarning() << "style file cannot open" << qss.errorString();
    }
}

void Framework::initFont()
{
    const QString family = QStringLiteral("Microsoft YaHei");
    qInfo() << "not load custom font";
    QFont font(family);
    font.setKerning(false);
    QApplication::setFont(font);
    // Resolving the family loads a font engine that the first page does not use; the line waits for that page.
    AfterFirstPaint::run(this, [family, font] {
        qInfo() << "application font:" << -1 << family << QFontInfo(font).family();
    });
}

void Framework::initLanguage()
{
    auto *translator = new QTranslator(this);
    if (!translator->load(QCoreApplication::applicationDirPath() + QStringLiteral("/lang/en.qm"))) {
        delete translator;
        return;
    }
    const bool installed = QCoreApplication::installTranslator(translator);
    qInfo() << "load translator:" << (installed ? "true" : "false");
}

void Framework::initPublicModule()
{
    // Only our own plug-ins, from the plug-in folder beside the executable.
    PublicModuleManager::addPlugin(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"),
                                   {QStringLiteral("libLogPlugin.so"), QStringLiteral("libEGaPlugin.so")});
    if (SettingsUtil::deviceId().isEmpty()) {
        m_firstRun = true;
        // Nothing reads it before then, and writing the settings file syncs it to disk twice.
        m_newDeviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        AfterFirstPaint::run(this, [this] { writeDeviceId(); });
    }
}

void Framework::writeDeviceId()
{
    if (!m_newDeviceId.isEmpty())
        SettingsUtil::setDeviceId(std::exchange(m_newDeviceId, QString()));
}

QWidget *Framework::activeMainWidget() const
{
    QWidget *last = nullptr;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (!m_mainWnds.contains(widget))
            continue;
        if (widget->isActiveWindow())
            return widget;
        last = widget;
    }
    return last;
}
