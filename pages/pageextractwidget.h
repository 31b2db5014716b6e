#pragma once

#include "widgets/absdialogwidget.h"

#include <QList>
#include <QString>

class DefaultPaintLineEdit;
class PageManageView;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// The content of the Extract dialog: which pages (a page set or a typed range), and whether they are deleted
// afterwards or written one file each. Pre-filled from the organiser's selection before every use. GUI thread.
class PageExtractWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    PageExtractWidget(PageManageView *view, QWidget *parent);

    void setParam();
    // With the all-pages choice: the pages of the chosen set.
    void onPushPageIndex();
    QList<int> pageList() const { return m_pageList; }
    bool isDelete() const;
    bool isSeperate() const;
    QRadioButton *getAllPageRadio() const { return m_allRadio; }
    QComboBox *getAllPageComboBox() const { return m_combo; }
    QRadioButton *customRadio() const { return m_customRadio; }
    DefaultPaintLineEdit *rangeEdit() const { return m_edit; }
    QCheckBox *deleteBox() const { return m_deleteBox; }
    QCheckBox *separateBox() const { return m_separateBox; }
    // The typed range, or the keyword of the chosen set when nothing is typed.
    QString getInputContent() const;
    // Reads the range into the page list and puts its normal form back into the field.
    void parseInput();
    // The range in normal form: runs joined by "-", pieces by ",".
    static QString rangeText(QList<int> pageNumbers);

private:
    void initUi();
    void onRadioClicked(QAbstractButton *button);
    void checkText(const QString &text);
    void setCustomEnabled(bool on);

    PageManageView *m_view = nullptr;
    QList<int> m_pageList;
    QRadioButton *m_allRadio = nullptr;
    QComboBox *m_combo = nullptr;
    QRadioButton *m_customRadio = nullptr;
    QButtonGroup *m_group = nullptr;
    QLabel *m_customLabel = nullptr;
    DefaultPaintLineEdit *m_edit = nullptr;
    QLabel *m_exampleLabel = nullptr;
    QLabel *m_tipLabel = nullptr;
    QCheckBox *m_deleteBox = nullptr;
    QCheckBox *m_separateBox = nullptr;
    // The typed range is the choice (set with the radio handling, which may run before the radio is checked).
    bool m_customChosen = false;
};
