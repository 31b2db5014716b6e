#pragma once

#include "annotrecord/annotdata.h"
#include "widgets/viewfloatingwidget.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class AnnotColorMenu;
class AnnotModeManager;
class DocBusinessController;
class MenuColorButton;
class QPushButton;

// The bar at the pointer over a selected annotation: recolour (a colour drop-down), copy, open its note, delete.
// One per annotation mode, made on first use and given the selected annotation each time it shows. GUI thread only.
class AnnotFloatBar : public ViewFloatingWidget
{
    Q_OBJECT

public:
    AnnotFloatBar(DocBusinessController *controller, QWidget *parent);
    ~AnnotFloatBar() override;

    // The colour button shows the annotation's colour from the next paint.
    void setCurrentAnnot(QSharedPointer<vyx::AnnotData> annot);
    QSharedPointer<vyx::AnnotData> currentAnnot() const { return m_annot; }

    MenuColorButton *colorButton() const { return m_colorBtn; }
    AnnotColorMenu *colorMenu() const { return m_colorMenu; }
    QPushButton *copyButton() const { return m_copyBtn; }
    QPushButton *noteButton() const { return m_editBtn; }
    QPushButton *deleteButton() const { return m_deleteBtn; }

    // A choice in the colour drop-down: with the comment permission, recolours the current annotation.
    void onColorChange(int type, const QColor &color);

protected:
    // Delete removes the annotation; every other key is swallowed.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSharedPointer<AnnotModeManager> mode() const { return m_mode.toStrongRef(); }

    QPointer<DocBusinessController> m_controller;
    QSharedPointer<vyx::AnnotData> m_annot;
    // The controller owns the mode; the bar, a child of the view, may outlive neither.
    QWeakPointer<AnnotModeManager> m_mode;
    MenuColorButton *m_colorBtn = nullptr;
    AnnotColorMenu *m_colorMenu = nullptr;
    QPushButton *m_copyBtn = nullptr;
    QPushButton *m_editBtn = nullptr;
    QPushButton *m_deleteBtn = nullptr;
};
