#pragma once

#include "annotrecord/annotdata.h"
#include "widgets/absdialogwidget.h"

#include <QSharedPointer>

class PaintBtn;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QStackedWidget;

// The properties dialog content of one annotation: colour, fill, opacity and thickness on "Appearance", author,
// subject and dates on "General", and whether to keep the values as the defaults of its kind. It writes every
// change straight into the record it shows and keeps a mask of what changed; it pushes nothing itself.
class AnnotPropertiesWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit AnnotPropertiesWidget(QWidget *parent = nullptr);

    void setProperties(QSharedPointer<vyx::AnnotData> annot);
    QSharedPointer<vyx::AnnotData> getCurrentData() const { return m_record; }
    unsigned int getPropertiesStatus() const { return m_mask; }
    // Clears the mask whatever the argument.
    void setPropertiesStatus(unsigned int);
    // Writes the preferences: the shown values as the defaults of the record's kind when asked for, and the
    // "default" flag as the check box says.
    void setCommentPrefer();
    void setCreateDate(const QDateTime &date);
    void setModifiledDate(const QDateTime &date);

    // Runs the dialog over a copy of annot. Apply writes the edited values into annot, stores the defaults and
    // answers true with what changed in *mask; any other close leaves annot as it was and answers false.
    static bool runDialog(QSharedPointer<vyx::AnnotData> annot, unsigned int *mask);
    static QString dialogId() { return QStringLiteral("annotProperties"); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showAppearancePage();
    void setOpacityControls(int percent);
    void showOnCurrentPage();
    void onOpacity(int value);

    QSharedPointer<vyx::AnnotData> m_record;
    unsigned int m_mask = 0;
    QButtonGroup *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_markupPage = nullptr;
    QWidget *m_linePage = nullptr;
    QWidget *m_generalPage = nullptr;
    QFrame *m_colorRow = nullptr;
    PaintBtn *m_colorBtn = nullptr;
    QSlider *m_highlightSlider = nullptr;
    QSpinBox *m_highlightSpin = nullptr;
    QSpinBox *m_thickSpin = nullptr;
    QLabel *m_borderStyleLabel = nullptr;
    QWidget *m_borderCombo = nullptr;
    PaintBtn *m_lineColorBtn = nullptr;
    QLabel *m_fillLabel = nullptr;
    PaintBtn *m_fillColorBtn = nullptr;
    QSlider *m_lineSlider = nullptr;
    QSpinBox *m_lineSpin = nullptr;
    QLineEdit *m_author = nullptr;
    QLineEdit *m_subject = nullptr;
    QLabel *m_created = nullptr;
    QLabel *m_modified = nullptr;
    QCheckBox *m_default = nullptr;
};
