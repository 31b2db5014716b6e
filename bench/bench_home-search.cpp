// Search as you type over a large cloud recent list (scripts/bench home-search [--rounds N]): the recording cloud
// fake answers the signed-in start page's recent-list request with 10,000 rows; then the search box gets five
// characters, one at a time, and is cleared with its clear button. Each step is measured from the keystroke to the
// end of the next paint of the Recent list: the search event, the filter over the whole list, the sort, the view's
// layout and its paint. Budget: each step under 50 ms. No peer: nothing else filters these rows.

#include "homebench.h"

#include "app/settingsutil.h"
#include "app/singleton.h"
#include "fakes/fakecloudmanager.h"
#include "home/homepage.h"
#include "home/recentstackedview.h"
#include "services/account/userrightscenter.h"

#include <keychain/secretstore.h>

#include <QDir>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(1, bench::takeOption(args, QStringLiteral("--rounds"), 5));
    const int count = 10000;
    const QString typed = QStringLiteral("rt-12");
    QTextStream out(stdout);
    homebench::registerIcons();
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());

    static const char *const words[] = {"report", "invoice", "contract", "memo", "review", "brief", "draft",
                                        "letter", "minutes", "plan",     "quote", "receipt", "resume"};
    FakeCloudManager fake;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        CloudFilePropInfo row;
        row.fileId = QStringLiteral("f%1").arg(i);
        row.fileShowName = QStringLiteral("%1-%2.pdf").arg(QLatin1String(words[i % 13])).arg(i);
        row.localProp.fileSize = 1000 + i;
        row.openTime = row.updatedAt = row.createdAt = now.addSecs(-i);
        fake.recentRows << row;
    }

    HomePage home;
    home.resize(1080, 714);
    home.show();
    QListView *list = home.recentPage()->findChild<QListView *>();
    homebench::PaintClock clock(list->viewport());
    auto account = UserRightsCenter::instance();
    account->saveLoginData(QJsonObject{{"user_id", "bench"}, {"authorization", "bench"}});
    const double firstRows = clock.run([&account] { Q_EMIT account->loginStateChange(true); });
    out << "rows: " << home.recentPage()->listModel()->rowCount() << " cloud rows from the fake, listed in "
        << QString::number(firstRows, 'f', 1) << " ms after sign-in\n";
    out << "load before: " << homebench::loadAverage() << "\n";
    out.flush();

    auto *edit = home.findChild<QLineEdit *>(QStringLiteral("search_lineEdit"));
    auto *clear = home.findChild<QPushButton *>(QStringLiteral("search_clear"));
    QList<QList<double>> steps(typed.size() + 1);
    QList<int> shown(typed.size() + 1);
    double worst = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < typed.size(); ++i) {
            const double ms = clock.run([edit, &typed, i] { edit->setText(typed.left(i + 1)); });
            if (ms < 0) {
                out << "step " << i + 1 << ": the list was not painted\n";
                return 1;
            }
            steps[i] << ms;
            shown[i] = home.recentPage()->listModel()->rowCount();
            worst = qMax(worst, ms);
        }
        const double ms = clock.run([clear] { clear->click(); });
        steps[typed.size()] << ms;
        shown[typed.size()] = home.recentPage()->listModel()->rowCount();
        worst = qMax(worst, ms);
    }
    for (int i = 0; i < steps.size(); ++i) {
        const QString what = i < typed.size() ? QStringLiteral("\"%1\"").arg(typed.left(i + 1)) : QStringLiteral("cleared");
        out << what << " (" << shown.at(i) << " rows): " << bench::minMedian(steps.at(i)) << "\n";
    }
    out << "worst step: " << QString::number(worst, 'f', 1) << " ms\n";
    out << "load after: " << homebench::loadAverage() << "\n";
    double worstMedian = 0;
    for (const QList<double> &step : std::as_const(steps))
        worstMedian = qMax(worstMedian, bench::median(step));
    out << "budget 50 ms a step (medians): " << (worstMedian < 50 ? "met" : "missed") << "; the worst single step "
        << (worst < 50 ? "within" : "over") << " it\n";
    return 0;
}
