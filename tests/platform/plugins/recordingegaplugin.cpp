// A stand-in analytics plug-in that keeps every call, for the tests of the loader and of the analytics front.
#include <plugins/egainterface.h>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class RecordingEGaPlugin : public EGaInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID EGaInterface_iid)
    Q_INTERFACES(EGaInterface)
public:
    bool init(const QString &measurementId, const QString &appName, const QString &appVersion, const QString &url1,
              const QString &url2, const QString &serviceBase, const QString &extra) override
    {
        QMutexLocker lock(&m_mutex);
        // Each call replaces the whole list, so a test sees the arguments of the latest init in
        // parameter order, measurementId at index 0 and extra at index 6.
        m_initArgs = {measurementId, appName, appVersion, url1, url2, serviceBase, extra};
        return true;
    }

    bool send(const GaEventInfo &event, bool flag) override
    {
        QVariantMap record{
            {QStringLiteral("kind"), event.kind},
            {QStringLiteral("productId"), event.productId},
            {QStringLiteral("email"), event.email},
            {QStringLiteral("userId"), event.userId},
            {QStringLiteral("userIdNull"), event.userId.isNull()},
            {QStringLiteral("isLogin"), event.isLogin},
            {QStringLiteral("category"), event.category},
            {QStringLiteral("action"), event.action},
            {QStringLiteral("labels"), QStringList(event.labels)},
            {QStringLiteral("dimensions"), event.dimensions},
            {QStringLiteral("flag"), flag},
        };
        {
            // The lock ends with this block, before the signal goes out. QMutex is not recursive,
            // so a directly connected slot that called events() would deadlock if it were still
            // held.
            QMutexLocker lock(&m_mutex);
            m_events.append(record);
        }
        Q_EMIT recorded(record);
        return true;
    }

    Q_INVOKABLE QVariantList events() const
    {
        QMutexLocker lock(&m_mutex);
        // The copy is made before the lock is released, so the caller's list is unaffected by
        // later sends.
        return m_events;
    }

    Q_INVOKABLE QStringList initArgs() const
    {
        QMutexLocker lock(&m_mutex);
        return m_initArgs;
    }

Q_SIGNALS:
    // Emitted on the sending thread, so that a test can keep the events past the plug-in object's life.
    void recorded(const QVariantMap &event);

private:
    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QVariantList m_events;
    QStringList m_initArgs;
};

#include "recordingegaplugin.moc"
