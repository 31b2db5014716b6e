// The start page's first show over a full history (scripts/bench home-show [--rounds N]): 200 history records,
// all in the recent list and starred, each with a small PDF and a cover picture, the preference "Recent" at 200.
// Each round makes a new start page (as a new window does), shows it at 1080 x 714 and measures from show() to the
// end of the first paint of the Recent list's rows: reading the history, converting and sorting 200 records, both
// lists filled, layout and the first paint with its covers. Three figures: the process's first show (everything
// cold: account centre, icons, fonts, covers), shows with the picture cache emptied first (covers read from disk,
// as a new window after many other pictures), and shows with the covers cached (painting reads no file once a
// picture was drawn at a size). Budget: under 100 ms. No peer: nothing else lists this history.

#include "homebench.h"

#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "home/homepage.h"
#include "home/recentstackedview.h"

#include <QDir>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(2, bench::takeOption(args, QStringLiteral("--rounds"), 21));
    const int records = 200;
    QTextStream out(stdout);
    homebench::registerIcons();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/bench");
    QDir().mkpath(folder);
    HistoryConfig *history = Singleton<PDFClientConfig>::instance()->historyConfig();
    appConfig *prefsHolder = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam prefs = prefsHolder->getPreferences();
    prefs.general.recent = records;
    prefsHolder->setPreferences(prefs);
    QImage cover(180, 240, QImage::Format_RGB32);
    for (int i = 0; i < records; ++i) {
        const QString path = folder + QStringLiteral("/document-%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray(1000 + i, 'x'));
        file.close();
        cover.fill(QColor::fromHsv((i * 37) % 360, 120, 230));
        QPainter(&cover).drawText(cover.rect(), Qt::AlignCenter, QString::number(i));
        const QString coverPath = HistoryConfig::getImagePath(HistoryConfig::imageName(path));
        QDir().mkpath(QFileInfo(coverPath).absolutePath());
        cover.save(coverPath, "JPG");
        QSharedPointer<PdfHistoryConfig> record = history->getConfig(path);
        record->docInfo->filePath = path;
        record->imagePath = coverPath;
        record->fileFlags = PdfHistoryConfig::RecentFlag | PdfHistoryConfig::StarredFlag;
        record->openTime = QDateTime::currentDateTime().addSecs(-60 * i);
        record->changeMask |= PdfHistoryConfig::FlagsChanged | PdfHistoryConfig::ImageChanged;
        history->save(record);
    }
    out << "history: " << history->getConfigList().size() << " records, recent and starred, a cover each\n";
    out << "load before: " << homebench::loadAverage() << "\n";
    out.flush();

    QList<double> warm;
    QList<double> coversRead;
    double cold = -1;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool emptyCache = round % 2 == 1;
        if (emptyCache)
            QPixmapCache::clear();
        HomePage home;
        home.resize(1080, 714);
        QListView *list = home.recentPage()->findChild<QListView *>();
        homebench::PaintClock clock(list->viewport());
        const double ms = clock.run([&home] { home.show(); });
        rows = home.recentPage()->listModel()->rowCount();
        if (ms < 0) {
            out << "round " << round + 1 << ": the list was not painted\n";
            return 1;
        }
        if (round == 0)
            cold = ms;
        else
            (emptyCache ? coversRead : warm) << ms;
    }
    out << "rows listed: " << rows << "\n";
    out << "first show to first painted list, the process's first (all cold): " << QString::number(cold, 'f', 1)
        << " ms\n";
    out << "first show to first painted list, covers read from disk: " << bench::minMedian(coversRead) << "\n";
    out << "first show to first painted list, covers cached: " << bench::minMedian(warm) << "\n";
    out << "load after: " << homebench::loadAverage() << "\n";
    out << "budget 100 ms (medians): " << (bench::median(coversRead) < 100 && bench::median(warm) < 100 ? "met" : "missed")
        << "; the process's first show " << (cold < 100 ? "within" : "over") << " it\n";
    return 0;
}
