#pragma once

#include "annotrecord/annotdata.h"
#include "annotrecord/textproperty.h"

#include <QColor>
#include <QSharedPointer>
#include <QWidget>

class ColorSettingButton;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;

// The box style of a text box: border, opacity and colours as the style panel shows them.
struct StyleProperty
{
    int borderWidth = 1;
    int borderStyle = 0; // carried; no control sets it
    int opacity = 100;   // percent
    QColor borderColor = QColor(255, 0, 0);
    QColor backColor = QColor(0, 0, 0, 0);
};

// The style panel under one text box: a "Style" page (border width and colour, background, opacity) and a "Font"
// page (font, size, colour, styles, scripts, alignment). It changes nothing itself: every user change is one
// parameterless signal, and the listener reads the values back. Loading it from a record emits nothing.
class TextStyleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TextStyleWidget(QWidget *parent = nullptr);
    ~TextStyleWidget() override;

    TextProperty getProperty() const;
    void setProperty(const TextProperty &property);
    StyleProperty getStyle() const;
    void setStyle(const StyleProperty &style);
    void setStyleProperty(QSharedPointer<vyx::AnnotTextBoxData> record);

    // The size presets of the size box.
    static QStringList fontSizeEntries();

Q_SIGNALS:
    void toTextFontSizeChange();
    void toTextFontChange();
    void toTextColorChange();
    void toTextBoldChange();
    void toTextItalicChange();
    void toTextUnderlineChange();
    void toTextStrikeoutChange();
    void toTextSuperScriptChange();
    void toTextSubScriptChange();
    void toTextAlignChange();
    void toBorderWidthChanged();
    void toBorderStyleChanged();
    void toBorderColorChanged();
    void toBackColorChanged();
    void toOpacityChanged();

public Q_SLOTS:
    void on_TbStyleBtn_clicked(bool checked);
    void on_TbFontBtn_clicked(bool checked);
    void on_opacitySlider_valueChanged(int value);
    void on_opacitySpin_valueChanged(int value);
    void on_frameWidthSpin_valueChanged(int value);
    void on_fontfam_currentTextChanged(const QString &text);
    void on_fontsize_currentTextChanged(const QString &text);
    void on_textcolor_clicked();
    void on_bold_clicked(bool checked);
    void on_italic_clicked(bool checked);
    void on_underline_clicked(bool checked);
    void on_strike_clicked(bool checked);
    void on_superscript_clicked(bool checked);
    void on_subscript_clicked(bool checked);
    void on_leftjustify_clicked(bool checked);
    void on_centeralign_clicked(bool checked);
    void on_rightjustify_clicked(bool checked);
    void on_aligntext_clicked(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildForm();
    // A font or size typed into its field is reported once it is finished (Return, or the field left).
    void reportWhenTyped(QComboBox *field, bool *typed, void (TextStyleWidget::*report)());
    void stepFontSize(int step);
    void onAlignClicked(QToolButton *button);
    // Runs a colour menu under button; on a choice the button takes the colour and then done is emitted.
    void pickColor(ColorSettingButton *button, void (TextStyleWidget::*done)());
    QToolButton *toolButton(const char *name, bool checkable);

    QStackedWidget *m_stack = nullptr;
    QButtonGroup *m_pageGroup = nullptr;
    QPushButton *m_styleBtn = nullptr;
    QPushButton *m_fontBtn = nullptr;
    QSpinBox *m_frameWidthSpin = nullptr;
    QToolButton *m_lineStyleBtn = nullptr;
    ColorSettingButton *m_backColorBtn = nullptr;
    ColorSettingButton *m_frameColorBtn = nullptr;
    QSlider *m_opacitySlider = nullptr;
    QSpinBox *m_opacitySpin = nullptr;
    QComboBox *m_fontFam = nullptr;
    QComboBox *m_fontSize = nullptr;
    QToolButton *m_fsAdd = nullptr;
    QToolButton *m_fsSub = nullptr;
    ColorSettingButton *m_textColor = nullptr;
    QToolButton *m_bold = nullptr;
    QToolButton *m_italic = nullptr;
    QToolButton *m_underline = nullptr;
    QToolButton *m_strike = nullptr;
    QToolButton *m_superscript = nullptr;
    QToolButton *m_subscript = nullptr;
    QToolButton *m_align[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_fontTyped = false;
    bool m_sizeTyped = false;
};
