/*
 * Turns a link kind into a web address and opens it in the browser. linkToUrl asks linkUrl for the
 * address, and linkUrl joins the host from the settings, the short code from getCbsData and the
 * tracking values into one query. The channel click id is read when the object is made, from the
 * keychain or else from a seed file, and stays out of the links while it is empty. Without a
 * usable host nothing is opened and the user is told that the link service is not set up.
 */
#include "services/network/servicesetup.h"
#include "cbs.h"

#include "app/pdfcommon.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestresource.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QSettings>

namespace {

// init reads and writes the click id under this same pair of names; after a change to either one,
// ids already stored are no longer found.
const QString kRnclidService = QStringLiteral("com.Corvandell.PDF.keychain");
const QString kRnclidAccount = QStringLiteral("RNCLID");

} // namespace

Cbs::Cbs()
{
    init();
}

bool Cbs::rnclidIsValid(const QString &text)
{
    if (text.size() != 20)
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

void Cbs::init()
{
    m_rnclid = PdfCommon::getSystemKey(kRnclidAccount, kRnclidService).toString();
    const QString seedPath = QCoreApplication::applicationDirPath() + QStringLiteral("/SP.dat");
    // A stored id wins, so the seed file matters only until an id from it has been accepted and
    // stored.
    if (!m_rnclid.isEmpty() || !QFile::exists(seedPath))
        return;
    QFile seed(seedPath);
    if (!seed.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "spfile open faild:" << seed.errorString();
        return;
    }
    const QString text = QString::fromUtf8(seed.readAll());
    seed.close();
    qDebug() << "seed file read:" << text.size() << "characters"; // its id goes to the secret store, not the log
    // Takes what stands between the last underscore and the next dot:
    // "setup_12345678901234567890.exe" gives the twenty digits. Text without either mark is taken
    // whole, and rnclidIsValid then decides.
    const QString id = text.split(QLatin1Char('_')).last().split(QLatin1Char('.')).first();
    if (!rnclidIsValid(id)) {
        qWarning() << "rnclid is invalid:" << id;
        return;
    }
    m_rnclid = id;
    PdfCommon::setSystemKey(kRnclidAccount, m_rnclid, kRnclidService);
}

QString Cbs::getCbsData(LinkType type) const
{
    switch (type) {
    case LinkInstalled:
        return QStringLiteral("i");
    case LinkUpdated:
        return QStringLiteral("u");
    case LinkSiteHome:
        return QStringLiteral("dh");
    case LinkProductHome:
        return QStringLiteral("dp");
    case LinkProductGuide:
        return QStringLiteral("g");
    case LinkSupport:
        return QStringLiteral("do");
    case LinkCustomerCenter:
        return QStringLiteral("ds");
    case LinkAccountCenter:
        return QStringLiteral("ac");
    case LinkTermsService:
        return QStringLiteral("tc");
    case LinkPrivacyPolicy:
        return QStringLiteral("p");
    case LinkOCRDownloadPathWin:
    case LinkOCRDownloadPathMacx86_64:
        return QStringLiteral("c3");
    case LinkOCRDownloadPathMacARM:
        return QStringLiteral("c4");
    // LinkOther and LinkCount have no code; linkUrl still builds an address for them, with an
    // empty "a" value.
    default:
        return QString();
    }
}

QUrl Cbs::linkUrl(LinkType type) const
{
    if (type == LinkNone)
        return QUrl();
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    QString host = settings.value(QStringLiteral("Services/LinkUrl")).toString().trimmed();
    // Trailing slashes go, so a host written with or without them gives the same "/go" address.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    QUrl url(host + QStringLiteral("/go"));
    if (host.isEmpty() || !RequestResource::isAllowedUrl(url))
        return QUrl();
    // Built by hand so that an empty value keeps its "=".
    QList<QPair<QString, QString>> items{{QStringLiteral("pid"), QStringLiteral("2804")},
                                         {QStringLiteral("a"), getCbsData(type)},
                                         {QStringLiteral("v"), QStringLiteral("1.1.0")},
                                         {QStringLiteral("type"), QStringLiteral("3")},
                                         {QStringLiteral("sid"), QStringLiteral("117")}};
    // The account centre is asked only if it exists already, so that building a link does not
    // create it.
    const std::shared_ptr<UserRightsCenter> account =
        Singleton<UserRightsCenter>::exists() ? UserRightsCenter::instance() : nullptr;
    if (account && account->isLogin())
        items.append({QStringLiteral("stid"), account->userContext()->userInfo.stId});
    if (!m_rnclid.isEmpty())
        items.append({QStringLiteral("rnclid"), m_rnclid});
    QByteArray query;
    for (const auto &item : items) {
        if (!query.isEmpty())
            query += '&';
        // Names and values are encoded before they are joined, so a "&" or "=" inside a value
        // cannot split the query. A product home link starts "pid=2804&a=dp&v=1.1.0".
        query += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void Cbs::linkToUrl(LinkType type)
{
    if (type == LinkNone) {
        qDebug() << "Cbs::linkToUrl LinkNone";
        return;
    }
    const QUrl url = linkUrl(type);
    if (url.isEmpty()) {
        qDebug() << "Cbs::linkToUrl: no usable link service configured";
        ServiceSetup::tellNotSetUp(ServiceSetup::Service::Links);
        return;
    }
    QDesktopServices::openUrl(url);
}
