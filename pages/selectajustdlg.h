#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRectF>

class DefaultPaintLineEdit;
class DocumentView;
class PageItem;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;

// The crop margins dialog: the selected page's crop rectangle as four margins in a unit, a ratio lock, a reset,
// and the pages that take the rectangle on "Save Setting". Edits change the live rectangles at once. A child of
// the document view. GUI thread only.
class SelectAjustDlg : public QDialog
{
    Q_OBJECT
public:
    enum RECTTYPE { TOP = 0, BOTTOM = 1, LEFT = 2, RIGHT = 3 };

    explicit SelectAjustDlg(QWidget *parent);
    ~SelectAjustDlg() override;

    void SetPageItem(PageItem *item);
    // Fills the page range from the view's crop page list.
    void UpdateData();
    void InitUnitRadioBtns(const QString &unit);
    void UpdateCropRectF(const QRectF &rect);
    void SetDecimalsSingleStep(int decimals, double step);
    bool SetCropRectF(RECTTYPE type, double value, const QString &unit);
    void SetSpinValue(RECTTYPE type, double value);
    // The range text turned into its normal form; a text naming a page past the end is kept (as an error).
    void parseInput();

    QDoubleSpinBox *spin(RECTTYPE type) const;
    QComboBox *unitCombo() const { return unitComboBox; }
    QComboBox *parityCombo() const { return parityComboBox; }
    QCheckBox *fixedRatio() const { return fixedCheck; }
    QRadioButton *allPagesRadio() const { return allRadio; }
    QRadioButton *rangeRadio() const { return selectRadio; }
    DefaultPaintLineEdit *rangeEdit() const { return rangeLineEdit; }
    QPushButton *okButton() const { return okBtn; }
    QPushButton *cancelButton() const { return cancelBtn; }
    // As Cancel: the frame goes back to where it was when the dialog opened, and the dialog closes.
    void cancel();

signals:
    void toClose();

public slots:
    void slotComboBoxChanged(const QString &unit);
    void slotFixedRatio(bool on);
    void slotRestBtn();
    void slotTopValueChanged(double value);
    void slotBottomValueChanged(double value);
    void slotLeftValueChanged(double value);
    void slotRightValueChanged(double value);
    void slotOkBtn();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The four margin boxes from the frame and a crop rectangle, in the unit.
    void fillMargins(const QString &unit, const QRectF &crop);
    void CreateUi();
    void marginChanged(RECTTYPE type, double value);
    void lockedMarginChanged(RECTTYPE type, double value);
    // "Save Setting" takes all pages, or a range text that is not empty and already in its normal form; whatever
    // control changed, the button and the field's error look follow from this alone.
    void updateSaveSetting();
    QRectF liveRect() const;
    double margin(RECTTYPE type) const;
    void setMargin(RECTTYPE type, double value);
    void repaintPage();
    int pageCount() const;

    DocumentView *view = nullptr;
    QPointer<PageItem> pageItem;
    QRectF openedCropRect;
    QRectF openedPageImageRect;
    double topMargin = 0;
    double bottomMargin = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    QList<int> rangePages;
    QString unit = QStringLiteral("cm");

    QComboBox *unitComboBox = nullptr;
    QDoubleSpinBox *topSpin = nullptr;
    QDoubleSpinBox *bottomSpin = nullptr;
    QDoubleSpinBox *leftSpin = nullptr;
    QDoubleSpinBox *rightSpin = nullptr;
    QCheckBox *fixedCheck = nullptr;
    QRadioButton *allRadio = nullptr;
    QRadioButton *selectRadio = nullptr;
    QButtonGroup *rangeGroup = nullptr;
    DefaultPaintLineEdit *rangeLineEdit = nullptr;
    QComboBox *parityComboBox = nullptr;
    QPushButton *okBtn = nullptr;
    QPushButton *cancelBtn = nullptr;
};
