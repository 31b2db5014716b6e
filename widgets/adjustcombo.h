#pragma once

#include <QComboBox>

// A combo box whose drop-down list is as wide as its longest item (capped at 200 pixels).
class AdjustCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit AdjustCombo(QWidget *parent = nullptr);

    int calcFitWidth() const;
    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void showItemView();
    void hideItemView();

protected:
    void showEvent(QShowEvent *event) override;
};
