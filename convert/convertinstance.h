#pragma once

#include "convert/convertdefines.h"

#include <QObject>
#include <QSharedPointer>

#include <atomic>
#include <mutex>

class BatchConvert;
class ConvertBusinessController;

// The process-wide way into conversion (held by Singleton<ConvertInstance>): the one conversion controller, the one
// batch dialog and the target of the next single-file conversion.
class ConvertInstance : public QObject
{
    Q_OBJECT
public:
    ConvertInstance();
    ~ConvertInstance() override;

    // Made on the first call (its library converter comes with the first conversion) and kept until the process
    // ends. Any thread.
    ConvertBusinessController *GetConvert();
    Convert::Type getConvertType() const { return convertType; }

    // The batch dialog, made on the first call. GUI thread.
    QSharedPointer<BatchConvert> GetBatchConvert();
    // Opens the batch dialog with the file and target; a document with unsaved changes is offered a save first,
    // after which the main window calls slotPopConvert(path); declined, the file is converted as last saved.
    // GUI thread.
    void showConvertView(const QString &path, Convert::Type type);

public slots:
    void slotPopConvert(const QString &path);
    void slotPopConvert(const QList<QString> &paths, Convert::Type type);

private:
    void showBatch();

    std::once_flag m_controllerOnce;
    std::atomic<ConvertBusinessController *> controller{nullptr};
    Convert::Type convertType = Convert::None;
    QSharedPointer<BatchConvert> m_batchConvert;
};
