#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class DocOpenRspParam;
class QPushButton;
class ThumbGraphics;
class VySlider;

// The "Thumbnail" page of a document tab's navigation pane: title and hide button, the zoom controls (two
// buttons and a slider of the zoom factor times ten) and the thumbnail view. Empty until the document opens and
// the pane is shown.
class ThumbnailView : public QWidget
{
    Q_OBJECT
public:
    ThumbnailView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);
    ~ThumbnailView() override;

    ThumbGraphics *graphics() const { return m_graphics; }
    VySlider *slider() const { return m_slider; }
    QPushButton *zoomInButton() const { return m_zoomInBtn; }
    QPushButton *zoomOutButton() const { return m_zoomOutBtn; }

signals:
    void toHideNaviView();

public slots:
    void slotZoominClicked();
    void slotZoomoutClicked();
    void slotCurrentPageChange(int page);
    void onOpenFileFinish(const DocOpenRspParam &rsp);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onSliderValueChanged(int value);
    // Holds the open document's thumbnails for the panel's first show, or makes them now when it is shown.
    void fillWhenShown();
    // Makes the thumbnails of an opened document that were held back while the pane was hidden.
    void fillPending();

    // The tab page owns the controller.
    QPointer<DocBusinessController> m_controller;
    QPushButton *m_hideBtn = nullptr;
    QPushButton *m_zoomOutBtn = nullptr;
    VySlider *m_slider = nullptr;
    QPushButton *m_zoomInBtn = nullptr;
    ThumbGraphics *m_graphics = nullptr;
    bool m_fillPending = false;
};
