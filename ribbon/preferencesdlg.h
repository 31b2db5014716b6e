#pragma once

#include "config/preferencesparam.h"
#include "widgets/absdialogwidget.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The preferences dialog content: General, View and Update pages over the stored preferences. Apply stores the
// values the user changed; every other stored value, those of hidden controls included, stays as it is.
// A development build adds the service environment page (production or test services), reached only through a
// blank button at the foot of the page list.
class PreferencesDlg : public AbsDialogWidget
{
    Q_OBJECT
public:
    // With the development pages when this is a development build.
    explicit PreferencesDlg(QWidget *parent = nullptr);
    PreferencesDlg(QWidget *parent, bool developmentPages);
    static bool isDevelopmentBuild();

    // Loads the stored preferences into the controls and shows the General page. Call before every showing.
    void InitPreferences();
    // Stores the changed values and announces the change (only when something changed). False when the
    // preferences file could not be written; the user has been told.
    bool SavePreferences();
    bool ApplyPreferences() { return SavePreferences(); }
    int DefBottomHeight() override { return 0; }

    // The development pages' parts; null without them.
    QWidget *environmentPage() const { return m_environmentPage; }
    QPushButton *testFunButton() const { return m_testFunBtn; }
    // The blank button: shows the environment page with the environment in use ticked (switching to the test
    // services when none was ever chosen).
    void onTestFunClicked();

private:
    // What the controls show, in the record's terms; compared with the state at load to find the user's edits.
    struct ControlState
    {
        int recent = 0;
        bool restore = false;
        bool autoSave = false;
        int saveInterval = 0;
        int navigation = -1;
        int pageLay = -1;
        int zoomIndex = -1;
        int selMode = -1;
        int checkDayIndex = -1;
        bool analytics = false;
        bool operator==(const ControlState &other) const;
    };
    ControlState controlState() const;
    void buildForm();
    QWidget *makePage(const QString &name, const QString &layoutName, const QString &title,
                      const QString &titleName, QVBoxLayout **layout);
    static void selectByData(QComboBox *combo, int value);
    QWidget *createTestWidget();
    void onEnvironmentClicked(int id);

    PreferencesParam m_param;
    ControlState m_loaded;

    QButtonGroup *m_pageGroup = nullptr;
    QStackedWidget *m_stack = nullptr;
    QSpinBox *m_recentSpin = nullptr;
    QCheckBox *m_restoreBox = nullptr;
    QCheckBox *m_lastSessionBox = nullptr;
    QCheckBox *m_autoSaveBox = nullptr;
    QSpinBox *m_autoSaveSpin = nullptr;
    QCheckBox *m_autoUploadBox = nullptr;
    QToolButton *m_uploadTipBtn = nullptr;
    QComboBox *m_naviCombo = nullptr;
    QComboBox *m_pageLayCombo = nullptr;
    QComboBox *m_zoomCombo = nullptr;
    QComboBox *m_selModeCombo = nullptr;
    QComboBox *m_fontCombo = nullptr;
    QSpinBox *m_fontSizeSpin = nullptr;
    QLineEdit *m_authorEdit = nullptr;
    QComboBox *m_updateCombo = nullptr;
    QCheckBox *m_autoInstallBox = nullptr;
    QCheckBox *m_analyticsBox = nullptr; // consent to sending usage data
    QVBoxLayout *m_pageListLayout = nullptr;
    QWidget *m_environmentPage = nullptr;
    QButtonGroup *m_environmentGroup = nullptr;
    QPushButton *m_testFunBtn = nullptr;
};
