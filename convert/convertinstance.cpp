/*
 * Funnels conversion requests into one shared dialog, which works through one shared controller. A
 * single-file request stores its target in convertType and settles unsaved changes first; the slot
 * that takes only a path then pairs that path with the stored target. That slot runs either
 * directly or after a finished save, so the member carries the target across the wait. Requests
 * for several files bring their own target and leave the stored one untouched.
 */
#include "convert/convertinstance.h"

#include "app/pdfcommon.h"
#include "convert/batch/batchconvert.h"
#include "convert/convertbusinesscontroller.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"

#include <QFileInfo>

ConvertInstance::ConvertInstance() = default;

ConvertInstance::~ConvertInstance() = default;

ConvertBusinessController *ConvertInstance::GetConvert()
{
    // Never deleted: pool threads of a conversion may still report through it while the process ends.
    std::call_once(m_controllerOnce, [this] { controller.store(new ConvertBusinessController); });
    return controller.load();
}

QSharedPointer<BatchConvert> ConvertInstance::GetBatchConvert()
{
    // The deleteLater deleter puts destruction off to the event loop, so the last pointer may be
    // dropped from within one of the dialog's own handlers.
    if (!m_batchConvert)
        m_batchConvert.reset(new BatchConvert(GetConvert(), nullptr), &QObject::deleteLater);
    return m_batchConvert;
}

void ConvertInstance::showConvertView(const QString &path, Convert::Type type)
{
    const QSharedPointer<DocBusinessController> doc = GetConvert()->getDocBc(path);
    // Stored before the question is asked, because after Yes only the path comes back to
    // slotPopConvert.
    convertType = type;
    if (doc && doc->isModify()) {
        const QString name = QFileInfo(PdfCommon::ParseFileName(path, nullptr)).fileName();
        const int answer = DialogMgr::QuestionExec(
            tr("Corvandell PDF"), tr("Do you want to save changes to \"%1\" before convert?").arg(name),
            TextDialogWidget::TxtDlgType(1), DialogDef::DIALOG_BTN_YES | DialogDef::DIALOG_BTN_NO | DialogDef::DIALOG_BTN_CLOSE);
        // Yes converts once the main window reports the finished save; No converts what was last saved (the
        // conversion reads a file's saved state); close opens nothing.
        if (answer == DialogDef::DIALOG_BTN_YES)
            Q_EMIT doc->signalCenter()->saveFile(SaveActionConvert);
        // Yes and close both end here; only No goes on to the dialog now.
        if (answer != DialogDef::DIALOG_BTN_NO)
            return;
    }
    slotPopConvert(path);
}

void ConvertInstance::showBatch()
{
    QSharedPointer<BatchConvert> batch = GetBatchConvert();
    if (batch->isVisible()) {
        if (QWidget *window = batch->window()) {
            window->raise();
            window->activateWindow();
        }
        return;
    }
    DialogMgr::DialogShow(batch, DialogDef::DIALOG_BTN_CLOSE);
}

void ConvertInstance::slotPopConvert(const QString &path)
{
    showBatch();
    GetBatchConvert()->setConvert(path, convertType);
}

void ConvertInstance::slotPopConvert(const QList<QString> &paths, Convert::Type type)
{
    showBatch();
    GetBatchConvert()->setConverts(paths, type);
}
