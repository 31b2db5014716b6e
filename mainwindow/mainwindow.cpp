#include "mainwindow/mainwindow.h"

#include "app/framework.h"
#include "app/singleton.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {
constexpr qint64 kMaxFileSize = qint64(2) * 1024 * 1024 * 1024;
}

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QApplication::applicationDisplayName());
    resize(1200, 800);
    auto *layout = new QVBoxLayout(this);
    m_placeholder = new QLabel(tr("Open a PDF file to begin."), this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_placeholder);
    Singleton<Framework>::instance()->insertMainWnd(this);
}

MainWindow::~MainWindow()
{
    if (auto framework = Singleton<Framework>::instance())
        framework->removeMainWnd(this);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT winShow();
}

void MainWindow::OnOpenFile(const QString &path)
{
    const QFileInfo info(path);
    QString error;
    if (!info.exists() || !info.isFile())
        error = tr("Opening the directory failed because the file does not exist.");
    else if (info.size() > kMaxFileSize)
        error = tr("Oops, the file is too large. We can't open files larger than 2G.");
    if (!error.isEmpty()) {
        auto *box = new QMessageBox(QMessageBox::Information, tr("Open Failed!"), error, QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return;
    }
    qInfo() << "open file" << info.absoluteFilePath();
    m_placeholder->setText(info.fileName());
}

void MainWindow::onAddStartGa(bool startedWithFile)
{
    qInfo() << "start" << (startedWithFile ? "StartWithFile" : "Start");
}
