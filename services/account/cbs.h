#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The one builder of outgoing web links: every page the program opens in the browser goes through the link
// service's "/go" address, named by a short code, with the product, version, the account's tracking id and the
// channel click id. The service's host is a setting ("Settings.ini" [Services] LinkUrl), empty by default: then no
// link opens. GUI thread.
class Cbs : public QObject
{
    Q_OBJECT
public:
    enum LinkType {
        LinkNone = -1,
        LinkInstalled,
        LinkUpdated,
        LinkSiteHome,
        LinkProductHome,
        LinkProductGuide,
        LinkSupport,
        LinkCustomerCenter,
        LinkAccountCenter,
        LinkTermsService,
        LinkPrivacyPolicy,
        LinkOCRDownloadPathWin,
        LinkOCRDownloadPathMacx86_64,
        LinkOCRDownloadPathMacARM,
        LinkCount,
        LinkOther,
    };
    Q_ENUM(LinkType)

    Cbs();

    // Reads the channel click id: the keychain first, else the seed file "SP.dat" beside the executable.
    void init();
    static bool rnclidIsValid(const QString &text);
    QString getCbsData(LinkType type) const;
    // The address linkToUrl opens for the kind; empty for LinkNone or without a link service.
    QUrl linkUrl(LinkType type) const;
    void linkToUrl(LinkType type);
    QString getRnclid() const { return m_rnclid; }

private:
    QString m_rnclid;
};
