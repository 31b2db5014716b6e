/*
 * Plain nested records with no behaviour of their own: each group holds one page's worth of
 * settings, and the outer struct keeps the four groups by value, so copying it copies every
 * preference.
 */
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

// The user's preferences as one value record, read and written whole by appConfig.
struct PreferencesParam
{
    struct GeneralParam
    {
        // Like nearly all defaults here, zero or false is only the state before the record is
        // filled.
        int recent = 0;
        bool restore = false;
        bool lastSession = false;
        bool autoSave = false;
        int saveInterval = 0;
        bool autoUpload = false;
        bool springBarIsNotRemind = false;
    };
    struct ViewParam
    {
        int navigation = 0;
        int pageLay = 0;
        int zoomMod = 0;
        int adjScale = 0;
        int selMode = 0;
    };
    struct AnnotStyleParam
    {
        QColor color;
        double opacity = 0.0;
        QString subject;
        double thickness = 0.0;
    };
    // The six markup kinds share one style layout, so a field added to AnnotStyleParam reaches all
    // of them.
    struct CommentParam
    {
        AnnotStyleParam highlight;
        AnnotStyleParam underLine;
        AnnotStyleParam tilde;
        AnnotStyleParam strikethrough;
        AnnotStyleParam textBox;
        AnnotStyleParam sticker;
        QString commFont;
        int commFontSz = 0;
        QString author;
        bool isDefault = false;
    };
    struct UpdateParam
    {
        // The check interval "Close" of the preferences: no automatic check at all.
        static constexpr int kNeverCheck = 9999;
        int checkDay = 0;
        QDateTime lastTipDate;
        // Group "DefaultCheck".
        bool checkEnable = false;
        // Starts at one, not zero, unlike checkDay.
        int defaultCheckDay = 1;
        QDateTime lastDate;
    };

    GeneralParam general;
    ViewParam view;
    CommentParam comment;
    UpdateParam update;
};
