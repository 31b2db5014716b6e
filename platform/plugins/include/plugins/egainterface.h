#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtPlugin>

// One analytics event as the program hands it to the analytics plug-in.
struct GaEventInfo
{
    QString text1;
    QString text2;
    QString text3;
    QString text4;
    QString kind = QStringLiteral("product");
    QString productId;
    QString email;
    QString userId;
    bool isLogin = false;
    QString category;
    QString action;
    QList<QString> labels;
    QString dimensions;
    bool flag = false;
    qint32 number = 0;
    QString text;
};

// The analytics plug-in's root object (its QObject part has no meta-object of its own, so that the header needs no
// moc in each user). send() is called from any thread, concurrently; an implementation must not
// block the caller on the network.
class EGaInterface : public QObject
{
public:
    using QObject::QObject;
    ~EGaInterface() override = default;

    // Called once on the GUI thread before the first send(). An empty serviceBase means no collector: events are
    // dropped and nothing leaves the machine.
    virtual bool init(const QString &measurementId, const QString &appName, const QString &appVersion,
                      const QString &url1, const QString &url2, const QString &serviceBase,
                      const QString &extra) = 0;

    // The event is only borrowed for the duration of the call.
    virtual bool send(const GaEventInfo &event, bool flag) = 0;
};

#define EGaInterface_iid "com.corvandell.pdf.EGaInterface/1.0"
Q_DECLARE_INTERFACE(EGaInterface, EGaInterface_iid)
