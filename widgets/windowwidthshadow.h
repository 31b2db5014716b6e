#pragma once

#include "widgets/framelesswindow.h"

#include <memory>

class QGraphicsDropShadowEffect;
class QHBoxLayout;

// A frameless window whose central widget carries a drop shadow drawn in a margin around it, with window-state
// slots, sizing that adds the margin, centring over the parent, an off-screen parking place and a close that can be
// turned into a request (signalPreClose). The pop-up note window is built on it.
class WindowWidthShadow : public FramelessWindow<QWidget>
{
    Q_OBJECT
    Q_PROPERTY(int winState READ winState NOTIFY winStateChanged)
    Q_PROPERTY(bool resizeable READ isResizeable NOTIFY resizeableChanged)
    Q_PROPERTY(double dpi READ dpi WRITE setDpi NOTIFY dpiChanged)
    Q_PROPERTY(bool isHideAsClose READ isHideAsClose WRITE setIsHideAsClose NOTIFY isHideAsCloseChanged)
public:
    explicit WindowWidthShadow(QWidget *parent = nullptr);
    ~WindowWidthShadow() override;

    QWidget *centralWidget() const { return m_centralWidget; }
    QGraphicsDropShadowEffect *shadowEffect() const { return m_shadow; }
    QHBoxLayout *shadowLayout() const { return m_layout; }
    int shadowMargin() const { return m_shadowMargin; }

    void setShadowEnable(bool enable);
    void setCenterMargin(int margin);
    void moveOutoffScreen();
    bool isOutoffScreen() const;
    void setRealClose(bool realClose);

    int winState() const;
    bool isResizeable() const { return resizeable; }
    double dpi() const { return m_dpi; }
    void setDpi(double dpi);
    static double transDpi(double dpi) { return dpi; }
    bool isHideAsClose() const;
    void setIsHideAsClose(bool hideAsClose);

Q_SIGNALS:
    void winStateChanged();
    void resizeableChanged();
    void signalPreClose();
    void dpiChanged(double dpi);
    void isHideAsCloseChanged(bool bol);

public Q_SLOTS:
    void changeTitleBarHeight(int height);
    void showMin();
    void showMax();
    void showNor();
    void fullScreen();
    void winClose();
    void winHideAsClose();
    void resizeWinSize(int width, int height);
    void centerInParent();
    void setWinVisible(bool show);
    void setArrowCursor();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void winMax() override;
    void winNor() override;

private:
    struct Private;

    QWidget *m_centralWidget = nullptr;
    QGraphicsDropShadowEffect *m_shadow = nullptr;
    int m_shadowMargin = 4;
    QHBoxLayout *m_layout = nullptr;
    bool m_realClose = true;
    std::unique_ptr<Private> d;
    double m_dpi = 1.0;
    int m_outOfScreenY = -10000;
};
