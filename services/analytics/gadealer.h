#pragma once

#include "services/analytics/gaeventinfo.h"
#include "services/analytics/openfilegainfo.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class EGaInterface;

// The one door for usage events: enriches each event with account and environment data and hands it to the
// analytics plug-in, or drops it when there is none or the user has not agreed to sending usage data. sendGaData and the open-file description may be used from any
// thread; the shared event record is locked.
class GaDealer : public QObject
{
    Q_OBJECT
public:
    // Looks the plug-in up once; the plug-ins must be loaded before the first use.
    GaDealer();
    ~GaDealer() override;

    // Initialises the plug-in from the analytics settings. GUI thread, once at start-up.
    void init();

    void sendGaData(const QString &category, const QString &action, const QString &label, bool flag);
    void sendGaData(const QString &category, const QString &action, const QList<QString> &labels, bool flag);

    // "&cd1=...&cd3=...&cd4=...&cd5=...&cd6=..." for the next event.
    QString getDimension() const;

    // The account side of every event, pushed by the account centre (which sits above this layer): the sign-in
    // fields on each sign-in state change, the e-mail whenever the account record changes.
    void setSignIn(bool signedIn, const QString &userId);
    void setEmail(const QString &email);

    OpenFileGaInfo openInfo() const;
    void setOpenInfo(const OpenFileGaInfo &info);

    // Measurement id and collector base address of the analytics settings; empty unless configured.
    static QString measurementId();
    static QString serviceBaseUrl();
    // Whether the user agreed to sending usage data (Preferences); off until they do.
    static bool consented();
    static void setConsented(bool agreed);

private:
    void reportGAData(const QString &category, const QString &action, const QList<QString> &labels, bool flag);

    EGaInterface *m_plugin = nullptr;
    mutable QMutex m_mutex;
    GaEventInfo m_info;
    OpenFileGaInfo m_openInfo;
};
