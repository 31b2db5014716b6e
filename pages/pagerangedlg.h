#pragma once

#include <QDialog>
#include <QPointer>

class DocumentView;
class IntValiEdit;
class PageItem;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Copies one page's crop rectangle to a range of pages (all, or from one number to another, optionally only odd
// or even page numbers). Registered so that it can be made by name; nothing in the program opens it yet. GUI
// thread only.
class PageRangeDlg : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit PageRangeDlg(QWidget *parent = nullptr);
    ~PageRangeDlg() override;

    // Records the page and fills the dialog from it.
    void SetPageItem(PageItem *item);

    QRadioButton *allPageRadio() const { return m_allRadio; }
    QRadioButton *rangeRadio() const { return m_rangeRadio; }
    IntValiEdit *fromEdit() const { return m_fromEdit; }
    IntValiEdit *toEdit() const { return m_toEdit; }
    QLabel *invalidLabel() const { return m_invalidLabel; }
    QLabel *pageCountLabel() const { return m_countLabel; }
    QComboBox *applyToCombo() const { return m_applyTo; }
    QPushButton *okButton() const { return m_okBtn; }

public slots:
    void slotOkBtn();

private:
    void CreateUi();
    void UpdateData();

    DocumentView *m_view = nullptr;
    QPointer<PageItem> m_pageItem;
    QButtonGroup *m_group = nullptr;
    QRadioButton *m_allRadio = nullptr;
    QRadioButton *m_rangeRadio = nullptr;
    IntValiEdit *m_fromEdit = nullptr;
    IntValiEdit *m_toEdit = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_invalidLabel = nullptr;
    QComboBox *m_applyTo = nullptr;
    QPushButton *m_okBtn = nullptr;
};

Q_DECLARE_METATYPE(PageRangeDlg *)
