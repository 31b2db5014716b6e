#pragma once

#include "widgets/viewfloatingwidget.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class AnnotColorMenu;
class AnnotModeManager;
class DocBusinessController;
class DocumentView;
class ImageColorBtn;
class QPushButton;
class ReadModeManager;

// The bar shown next to the pointer after a text selection in the read mode: copy the text, or turn the selection
// into a highlight, underline, strikethrough or squiggly line at once. Each markup button has a colour drop-down
// whose choice becomes that kind's default colour. One per document view. GUI thread only.
class SelectFloatBar : public ViewFloatingWidget
{
    Q_OBJECT

public:
    SelectFloatBar(DocumentView *view, QSharedPointer<DocBusinessController> controller, QWidget *parent);
    ~SelectFloatBar() override;

    // The markup colours by annotation type, shared with the annotation mode; null until set.
    QSharedPointer<QHash<int, QColor>> annotColorGroup() const { return m_colorGroup; }
    void setAnnotColorGroup(QSharedPointer<QHash<int, QColor>> group) { m_colorGroup = std::move(group); }
    // Each markup button's colour bar from the preferences.
    void setSecondColor();

    QPushButton *copyButton() const { return m_copyBtn; }
    // Markup type 1 to 4.
    ImageColorBtn *markupButton(int type) const;
    QPushButton *dropDownButton(int type) const;
    AnnotColorMenu *colorMenu(int type) const;

    // The markup button of a type, and a colour chosen in its drop-down.
    void onMarkup(int type);
    void onColorChange(int type, const QColor &color);

private:
    void clearReadSelection();

    QWeakPointer<DocBusinessController> m_controller;
    QWeakPointer<AnnotModeManager> m_annotMode;
    QWeakPointer<ReadModeManager> m_readMode;
    QSharedPointer<QHash<int, QColor>> m_colorGroup;
    QPushButton *m_copyBtn = nullptr;
    ImageColorBtn *m_left[4] = {};
    QPushButton *m_right[4] = {};
    AnnotColorMenu *m_menus[4] = {};
};
