#pragma once

// What the AI panel's tests share: the loopback services (API with the AI routes over TLS, the scripted cloud
// store), a signed-in account, documents to start on, and a driver that answers the panel's boxes.

#include "ai/aiframe.h"
#include "ai/aimanager.h"
#include "ai/aiprivacypolicydialog.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "fakes/fakeaiservice.h"
#include "fakes/fakecloudmanager.h"
#include "fakes/testtls.h"
#include "pdffixtures.h"
#include "services/account/usercontext.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "support/testenv.h"
#include "widgets/textdialogwidget.h"

#include <keychain/secretstore.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QResource>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace aitest {

inline const QString kToken = QStringLiteral("tok-5d1e0b72aa");

// Answers the panel's boxes as they appear: the next scripted answer, else OK (text boxes) or Cancel (the consent).
// -10 ticks the consent box and agrees. Records each box's text ("consent" for the consent dialog).
class BoxDriver
{
public:
    explicit BoxDriver(QList<int> answers = {}) : m_answers(std::move(answers))
    {
        // Boxes of earlier steps whose frames have not gone yet are not this driver's.
        for (QWidget *widget : QApplication::allWidgets())
            if (qobject_cast<AbsDialogWidget *>(widget))
                m_answered.insert(widget);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }

    QStringList texts;

private:
    void poll()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *content = qobject_cast<AbsDialogWidget *>(widget);
            if (!content || !content->isVisible() || m_answered.contains(content))
                continue;
            auto *text = qobject_cast<TextDialogWidget *>(content);
            auto *consent = qobject_cast<AiPrivacyPolicyDialog *>(content);
            if (!text && !consent)
                continue;
            m_answered.insert(content);
            texts << (text ? text->textLabel()->text() : QStringLiteral("consent"));
            int answer = m_answers.isEmpty() ? (text ? 0x200 : 0x400) : m_answers.takeFirst();
            if (answer == -10) {
                consent->checkBox()->click();
                answer = 0;
            }
            content->DialogBtnSlot(answer);
            return;
        }
    }

    QList<int> m_answers;
    QSet<QObject *> m_answered;
    QTimer m_timer;
};

struct Services
{
    std::unique_ptr<fakes::TestTls> tls;
    fakes::FakeAccountService api;
    std::unique_ptr<fakes::FakeAiService> ai;
    std::unique_ptr<FakeCloudManager> cloud;
    QTemporaryDir dir;

    bool start()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The account the tests sign in must not reach the session's real secret store, where later tests read it.
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
        QResource::registerResource(testenv::appBinDir() + "/res/generalres.rcc");
        if (!testenv::startEngine())
            return false;
        tls = fakes::TestTls::create();
        if (!tls)
            return false;
        tls->trust();
        if (!api.start(true, tls->certificate, tls->key))
            return false;
        ai = std::make_unique<fakes::FakeAiService>(&api);
        ai->token = kToken;
        QFile::remove(RequestResource::networkIniPath());
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Services/ApiUrl"), api.baseUrl());
        settings.sync();
        const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance();
        center->userContext()->userInfo.userId = QStringLiteral("u-1");
        center->userContext()->userInfo.authorization = kToken;
        cloud = std::make_unique<FakeCloudManager>();
        return true;
    }

    void stop()
    {
        cloud.reset();
        Singleton<RequestManager>::instance()->release();
        Singleton<RequestManager>::destroy();
        ai.reset();
    }

    static void setPolicy(bool agreed)
    {
        appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
        SaveParamStruct param = config->getSaveParam();
        param.aiPolicy = agreed;
        config->setSaveParam(param);
    }

    static QSharedPointer<DocBusinessController> open(const QString &path)
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
        controller->onOpenFile(path, QString());
        if (!finished.wait(60000) || !controller->doc())
            return nullptr;
        return controller;
    }

    // The paths of the requests that reached the API, in order.
    QStringList paths()
    {
        QStringList out;
        for (const fakes::HttpRequest &request : api.server().requests)
            out << request.path();
        return out;
    }
};

// A panel on a controller with short intervals: reconnect 100 ms, reply timer replyMs.
inline std::unique_ptr<AiFrame> makeFrame(const QSharedPointer<DocBusinessController> &controller, int replyMs = 10000)
{
    auto frame = std::make_unique<AiFrame>(controller);
    frame->aiManager()->setIntervals(100, replyMs);
    frame->show();
    return frame;
}

} // namespace aitest
