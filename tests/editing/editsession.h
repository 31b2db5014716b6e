#pragma once

// A document open in a shown page view with the edit mode's makers installed; header-only, for the edit tests.

#include "document/bus/messagecenter.h"
#include "document/pdfpage.h"
#include "editing/editcellitem.h"
#include "editing/editmodemanager.h"
#include "view/pageeditcell.h"

#include "fixtures/pdffixtures.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

namespace edittest {

inline void installMakers()
{
    installEditModeManagers();
}

// The set-up the edit tests share: the engine, the edit mode's makers and a text document of the given number of
// pages written into dir. Each line is a paragraph with room below it for lines that Return adds (an edit that
// would run into the next text is refused). Empty when a step fails.
inline QString startWithTextPages(const QTemporaryDir &dir, int pages)
{
    if (!testenv::startEngine())
        return {};
    installMakers();
    if (!dir.isValid())
        return {};
    QList<PdfFixtures::PageSpec> specs = PdfFixtures::knownTextPages(pages);
    for (PdfFixtures::PageSpec &spec : specs) {
        QStringList spaced;
        for (const QString &line : std::as_const(spec.lines))
            spaced << line << QString() << QString();
        spec.lines = spaced;
    }
    return PdfFixtures::writePages(dir.path(), "text.pdf", specs);
}

struct Session : testsupport::DocSession
{
    EditModeManager *edit() const
    {
        return qobject_cast<EditModeManager *>(controller->getModePtr(PDFModeEdit).data());
    }

    // Waits until no parse request of the edit mode is outstanding and the tasks queued so far have reported.
    bool settled() const
    {
        // Quiet once a round of events queues nothing more: a first paint, say, queues the read of the page sizes.
        const auto quiet = [this] { return edit()->parsingPages().isEmpty() && controller->pendingTasks().isEmpty(); };
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (quiet()) {
                QCoreApplication::processEvents();
                if (quiet())
                    return true;
            }
        }
        return false;
    }

    void post(vyx::MessageType type, const QList<int> &pages) const
    {
        auto msg = QSharedPointer<vyx::NotifyMsg>::create();
        msg->type = type;
        msg->pages = pages;
        controller->messageCenter()->notifyMessage(type, msg);
    }

    EditCellItem *cell(int pageIndex, int i) const
    {
        const auto cells = page(pageIndex)->editItems();
        return i < cells.size() ? EditCellItem::fromCell(cells.at(i).data()) : nullptr;
    }

    int visibleCells(int pageIndex) const
    {
        int shown = 0;
        for (const auto &c : page(pageIndex)->editItems())
            shown += c->cellItem()->isVisible() ? 1 : 0;
        return shown;
    }
};

} // namespace edittest
