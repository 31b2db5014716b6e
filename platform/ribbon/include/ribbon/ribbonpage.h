#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace vyxribbon {

class RibbonGroup;

// One tab of the ribbon: its groups side by side. When the page is narrower than its groups want, the groups take
// smaller sizes (medium, then small) until they fit.
class RibbonPage : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonPage(const QString &title, QWidget *parent = nullptr);
    ~RibbonPage() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // The group is a child of the page.
    RibbonGroup *addGroup(const QString &title);
    QList<RibbonGroup *> groups() const { return m_groups; }
    int groupCount() const { return int(m_groups.size()); }
    RibbonGroup *group(int index) const;
    void setGroupTitlesVisible(bool visible);

    // Lays the groups out again and picks the largest group size that fits the page's width.
    void updateLayout();
    // Makes the controls of its groups (see RibbonGroup); the ribbon does it when the page becomes current.
    void makeControls();

    // A page may be narrower than its groups: they shrink, and clip when even their smallest size is too wide.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void titleChanged(const QString &title);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_title;
    QList<RibbonGroup *> m_groups;
    QHBoxLayout *m_layout = nullptr;
    bool m_titlesVisible = true;
    bool m_inLayout = false;
};

} // namespace vyxribbon
