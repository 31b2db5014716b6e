#pragma once

#include <QWidget>

// A ring progress indicator: a growing arc with the percentage, or a turning arc when there is no progress to show.
class ProgressWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit ProgressWidget(QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Stores and repaints; valueChanged is not emitted.
    void setValue(int value);
    void setHasProgress(bool hasProgress) { m_hasProgress = hasProgress; }
    bool hasProgress() const { return m_hasProgress; }
    void setShowText(bool showText) { m_showText = showText; }
    bool showText() const { return m_showText; }

    // Start and span of the coloured arc, in sixteenths of a degree.
    int arcStart() const;
    int arcSpan() const;

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    bool m_showText = true;
    bool m_hasProgress = true;
};
