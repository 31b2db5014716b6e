// The process-wide services of Framework beside start-up and shut-down: tips, temporary folders, the user guide
// and the reply filter of the web services.
#include "app/framework.h"

#include "app/guiutil.h"
#include "app/pdfhistoryconfig.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "mainwindow/mainwindow.h"
#include "services/analytics/gadealer.h"

#include <pagelayout/renderutil.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QtDebug>

namespace {

// Service codes of a rejected account token.
constexpr int kTokenCodeFirst = 600010;
constexpr int kTokenCodeLast = 600018;
constexpr int kMaintenanceCode = 600005;
constexpr int kSuccessCode = 200;
// Success timings are sampled: 10 in 99 draws of a 32-bit value, floor(x * 99 / 2^32) < 10.
constexpr quint32 kSampleLimit = 433835081U;

void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

} // namespace

bool Framework::checkIsInScreen(const QRect &rect) const
{
    QScreen *screen = nullptr;
    if (MainWindow *window = activeMainWindow())
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().contains(rect);
}

void Framework::showTips(const QString &text)
{
    MainWindow *window = activeMainWindow();
    if (!window)
        return;
    const int textWidth = GuiUtil::calcTextWidth(text, 13);
    const int tipWidth = textWidth <= 100 ? 180 : textWidth + 80;

    auto *tip = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setAttribute(Qt::WA_TranslucentBackground);
    tip->setAttribute(Qt::WA_StyledBackground);
    tip->setFixedSize(tipWidth, 56);

    auto *outer = new QHBoxLayout(tip);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(0);
    auto *frame = new QWidget(tip);
    frame->setObjectName(QStringLiteral("fullScreenTip"));
    outer->addWidget(frame);

    auto *inner = new QHBoxLayout(frame);
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(12);
    auto *label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("fullScreenText"));
    // Tips may carry server messages: never interpret them as rich text.
    label->setTextFormat(Qt::PlainText);
    auto *close = new QToolButton(frame);
    close->setObjectName(QStringLiteral("fullScreenBtn"));
    close->setFixedSize(20, 20);
    inner->addWidget(label);
    inner->addWidget(close);
    connect(close, &QToolButton::clicked, tip, &QWidget::close);

    auto *shadow = new QGraphicsDropShadowEffect(tip);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 20));
    shadow->setBlurRadius(16);
    frame->setGraphicsEffect(shadow);

    const QRect area = window->geometry();
    tip->move(area.x() + (area.width() - tipWidth) / 2, area.y() + 150);

    auto *fade = new QPropertyAnimation(tip, QByteArrayLiteral("windowOpacity"), tip);
    fade->setDuration(3000);
    fade->setKeyValueAt(0, 1.0);
    fade->setKeyValueAt(0.6, 0.8);
    fade->setKeyValueAt(1, 0.0);
    fade->setEasingCurve(QEasingCurve::InQuad);
    connect(fade, &QPropertyAnimation::finished, tip, &QWidget::close);
    fade->start();
    tip->show();
}

QString Framework::appTempDir(const QString &name)
{
    const QString base = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                         QStringLiteral("/tmp"));
    const QString path = name.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!QDir(path).exists())
        QDir().mkpath(path);
    qInfo() << "appTempDir ==>" << path;
    return path;
}

QString Framework::userGuidePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/UserGuide/Corvandell PDF User Guide.pdf");
}

void Framework::addUserGuide()
{
    const QString path = userGuidePath();
    auto record = QSharedPointer<PdfHistoryConfig>::create();
    PdfDocInfo info;
    info.filePath = path;
    record->docInfo->copyData(info);
    record->imagePath = HistoryConfig::getImagePath(RenderUtil::hashFilePath(path));
    record->openTime = QDateTime::currentDateTime();
    record->changeMask =
        PdfHistoryConfig::ImageChanged | PdfHistoryConfig::DocInfoChanged | PdfHistoryConfig::FlagsChanged;
    record->fileFlags = PdfHistoryConfig::RecentFlag;
    if (record->docInfo->lockState.isEmpty())
        record->docInfo->lockState = kLockStateUnlocked;
    Singleton<PDFClientConfig>::instance()->historyConfig()->create(record);
}

void Framework::onResponseFilter(int state, int code, const QByteArray &data, QVariant opaque, const QString &urlKey,
                                 qint64 costTime)
{
    Q_UNUSED(code);
    Q_UNUSED(opaque);
    if (state != 1 || data.isEmpty())
        return;
    QJsonObject body;
    if (!ToolUtil::bufferToJson(data, &body))
        return;
    const int serviceCode = body.value(QStringLiteral("code")).toInt(0);

    if (serviceCode >= kTokenCodeFirst && serviceCode <= kTokenCodeLast) {
        showTips(tr("The user token is invalid."));
    } else if (serviceCode == kSuccessCode) {
        if (QRandomGenerator::global()->generate() < kSampleLimit)
            sendGa(QStringLiteral("WebRequest"), urlKey, QString::number(costTime));
        return;
    } else if (serviceCode == kMaintenanceCode) {
        showTips(tr("This feature is currently under maintenance. Please try again later."));
    } else {
        const QString message = body.value(QStringLiteral("message")).toString();
        if (!message.isEmpty())
            showTips(message);
    }
    sendGa(QStringLiteral("RequestErrorCode"), urlKey, QString::number(serviceCode));
}
