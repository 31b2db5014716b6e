#pragma once

#include "convert/convertdefines.h"
#include "widgets/absdialogwidget.h"

#include <QFileInfo>
#include <QMenu>
#include <QProxyStyle>
#include <QSharedPointer>

class DocBusinessController;
class QLabel;
class QProgressBar;

// The menu style of the conversion drop-downs: 20-pixel icons, texts without kerning.
class CustomStyle : public QProxyStyle
{
    Q_OBJECT
public:
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

// The progress of one PDF creation; it follows only its own job's reports.
class CreatPdfProcess : public AbsDialogWidget
{
    Q_OBJECT
public:
    CreatPdfProcess(QString outputPath, quint64 jobId, QWidget *parent = nullptr);

    QString outputPath() const { return m_outputPath; }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *valueLabel() const { return m_value; }

public slots:
    void OnButtonClicked(int);
    void OnCreateProcessUpdate(Convert::Status status);

private:
    QString m_outputPath;
    quint64 m_jobId;
    QLabel *m_value = nullptr;
    QProgressBar *m_bar = nullptr;
};

// Makes a new PDF from one Word, Excel, PowerPoint or image file: the ribbon and the tools page each own one and
// call onCreateFromFile. GUI thread.
class CreatePdfMenu : public QMenu
{
    Q_OBJECT
public:
    explicit CreatePdfMenu(QWidget *parent = nullptr);

    void setDocBC(QSharedPointer<DocBusinessController> controller) { m_controller = controller; }
    // The first free name: path itself, then "name(n).suffix" with the name up to the first dot.
    static QFileInfo getNewFileName(const QString &path);
    // Steps after the file choice: converts path beside itself with a progress dialog; returns when the dialog has
    // closed.
    void createFromFile(const QString &path);
    void slotErrorTipShow(ConvertErrorCode code);

signals:
    void errorTipShow(ConvertErrorCode code);

public slots:
    void onCreateFromFile();
    void slotErrorCreat() {}

private:
    QWeakPointer<DocBusinessController> m_controller; // the tab owns its document
};
