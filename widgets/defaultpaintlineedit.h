#pragma once

#include <QColor>
#include <QLineEdit>

// A line edit that paints a trailing text (such as " / 200") after the typed text while it has no focus.
class DefaultPaintLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    DefaultPaintLineEdit(const QString &defaultText, const QColor &color, QWidget *parent = nullptr);

    void setDefaultText(const QString &text);
    QString defaultText() const { return m_defaultText; }
    // The trailing text's colour: the given one when valid, else gray.
    QColor paintColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_defaultText;
    QColor m_color;
};
