/*
 * Builds a fixed-size prompt with an icon, a text and a check box, and registers a PDF handler
 * when it is accepted. A button id arrives through SigButtonClicked; OK first runs the external
 * tool, and then any id hides the dialog through DialogMgr. The check box state is only reported
 * through isChecked, as nothing here stores it.
 */
#include "widgets/defaultprogramdialog.h"

#include "widgets/dialogmgr.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QVBoxLayout>

DefaultProgramDialog::DefaultProgramDialog(QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("DefaultProgramDialog"));
    setWindowTitle(tr("Corvandell PDF"));
    setFixedSize(480, 114);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    row->setContentsMargins(24, 24, 24, 20);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(48, 48);
    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel(tr("Always use Corvandell PDF as the default application to open PDF files."), this);
    m_text->setObjectName(QStringLiteral("DlgDefaultLab"));
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addLayout(column);
    layout->addLayout(row);

    QPixmap pixmap(m_icon->size());
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/img/common/tip-checked.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter must let go of the pixmap before the label takes it; otherwise it would stay
    // active on it until the constructor returns.
    painter.end();
    m_icon->setPixmap(pixmap);

    m_checkBox = new QCheckBox(tr("Don't Show me again"), this);
    m_checkBox->setObjectName(QStringLiteral("DlgDefaultBox"));

    connect(this, &AbsDialogWidget::SigButtonClicked, this, [this](int id) {
        // The tool runs only for OK, and a failure is just logged, so the dialog closes either
        // way.
        if (id == DialogDef::DIALOG_BTN_OK && !setDefaultApplication())
            qWarning() << "cannot make the program the default PDF application";
        DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
    });
}

QWidget *DefaultProgramDialog::DefBottomWidget()
{
    return m_checkBox;
}

bool DefaultProgramDialog::isChecked() const
{
    return m_checkBox->isChecked();
}

bool DefaultProgramDialog::setDefaultApplication(const QString &desktopFile, const QString &program)
{
    // Only a bare entry name reaches the tool: no folder, no option-looking text.
    static const QRegularExpression entryName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*\\.desktop$"));
    if (!entryName.match(desktopFile).hasMatch())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("default"), desktopFile, QStringLiteral("application/pdf")});
    process.start();
    if (!process.waitForStarted(5000))
        return false;
    // The call blocks its thread: up to 5 s for the start, 30 s for the run and 1 s after a kill.
    // That last wait lets the killed process end before the QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crashed tool counts as a
    // failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
