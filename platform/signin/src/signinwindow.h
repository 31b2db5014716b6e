#pragma once

#include <QWidget>

class QPushButton;

namespace Tidewell {

// Our window while the browser signs in: where to look, the two legal pages and Cancel. Closing it cancels.
class SignInWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SignInWindow(const QString &productName, QWidget *parent = nullptr);

    // Hides without reporting a cancel (the sign-in ended on its own).
    void finish();

Q_SIGNALS:
    void linkRequested(int which); // 1 terms, 2 privacy
    void cancelled();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_finishing = false;
};

} // namespace Tidewell
