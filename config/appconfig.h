#pragma once

#include "config/abstractconfig.h"
#include "config/preferencesparam.h"
#include "config/saveparamstruct.h"

// The preferences and session state in "AppCfgFile.json": section "Default" holds the factory values (rewritten
// at every start), "Custom" the values in force (filled from the factory values only while it is empty).
// Readers use "Custom" only. GUI thread only.
class appConfig : public AbstractConfig
{
    Q_OBJECT
public:
    explicit appConfig(QObject *parent = nullptr);

    void init() override;
    // Writes every factory value under section, unconditionally.
    void initDefault(const QString &section);

    PreferencesParam getPreferences();
    // Writes every stored member, then emits ToUpdatePreferParam(). False when the file could not be written; the
    // values are in force until the program ends either way.
    bool setPreferences(const PreferencesParam &param);

    SaveParamStruct getSaveParam();
    // Writes all ten members, then emits ToUpdateSaveParam().
    void setSaveParam(const SaveParamStruct &param);

Q_SIGNALS:
    void ToUpdatePreferParam();
    void ToUpdateSaveParam();

private:
    void writePreferences(const PreferencesParam &param);
};
