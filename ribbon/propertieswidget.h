#pragma once

#include "widgets/absdialogwidget.h"

#include <QList>
#include <QSharedPointer>
#include <QSizeF>

class DocBusinessController;
class QButtonGroup;
class QLineEdit;
class QStackedWidget;

// The document properties dialog content: file, page and information fields of one tab's document and a summary of
// its permissions. Apply pushes the edited title, subject, keywords and author as one undoable change.
class ProPertiesWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    ProPertiesWidget(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);

    // Fills every field from the document now open. Call before every showing.
    void initData();
    // Apply: behind the modify permission, pushes the change and ends the dialog with 0x800.
    void saveState();
    static QString computeFileSize(qint64 bytes);
    // Width and height of the page the view shows, in "mm", "cm" or points for any other unit.
    QSizeF pageSizeShow(const QString &unit) const;
    static QSizeF pageSizeIn(double widthPt, double heightPt, double factor, const QString &unit);
    static QString resultPermissionCheck(bool allowed);
    static QString versionText(float version);
    int DefBottomHeight() override { return 0; }

private:
    void initView();
    QWidget *makeDescriptionPage();
    QWidget *makeSecurityPage();

    // The tab page owns the controller; null once it is gone.
    QSharedPointer<DocBusinessController> controller() const { return m_controller.toStrongRef(); }
    QWeakPointer<DocBusinessController> m_controller;
    QString m_unit = QStringLiteral("mm");
    QButtonGroup *m_pageGroup = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_fileName = nullptr;
    QLineEdit *m_filePath = nullptr;
    QLineEdit *m_fileSize = nullptr;
    QLineEdit *m_pageSize = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_subject = nullptr;
    QLineEdit *m_keywords = nullptr;
    QLineEdit *m_author = nullptr;
    QLineEdit *m_created = nullptr;
    QLineEdit *m_modified = nullptr;
    QLineEdit *m_producer = nullptr;
    QLineEdit *m_version = nullptr;
    QLineEdit *m_application = nullptr;
    QList<QLineEdit *> m_permissions;
};
