#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// What the program knows of one document outside the engine: path, passwords it was opened with, page count,
// information entries, version, permission word and the lock state shown in the history. A value type, copied
// freely between threads.
class PdfDocInfo
{
public:
    // Keys of infoMap: 0-5 texts, 6 and 7 QDateTime.
    enum InfoKey {
        Title = 0,
        Subject = 1,
        Author = 2,
        Keywords = 3,
        Producer = 4,
        Creator = 5,
        CreationDate = 6,
        ModificationDate = 7,
    };

    // Bits of the permission word (those of the PDF permission entry).
    enum PermissionBit : quint32 {
        PrintBit = 0x4,
        ModifyBit = 0x8,
        CopyBit = 0x10,
        AnnotateBit = 0x20,
        FillFormBit = 0x100,
        AccessibilityBit = 0x200,
        AssembleBit = 0x400,
        HighPrintBit = 0x800,
    };

    // Draws a new requestId from PdfCommon::RequestId(); copies keep the one of their source.
    PdfDocInfo();
    PdfDocInfo(const PdfDocInfo &other) = default;
    PdfDocInfo &operator=(const PdfDocInfo &other) = default;
    ~PdfDocInfo() = default;

    void copyData(const PdfDocInfo &other) { *this = other; }

    // The predicates test the permission word only; callers check fullAccess first.
    bool isPrintPermission() const;
    bool isHighPrintPermission() const;
    bool isEditPermission() const;
    bool isCopyTextPermission() const;
    bool isAnnotPermission() const;
    bool isFormPermission() const;
    bool isSignaturePermission() const;
    bool isCopyAccessTextPermission() const;
    bool isAssemblePermission() const;
    bool isExtractPagePermission() const;
    void setAssemblePermission(bool allowed);

    QString filePath;
    QString openPassword;
    QString permissionPassword;
    int pageCount = 0;
    QMap<int, QVariant> infoMap;
    int requestId = 0;
    // "LOCKED", "UNLOCKED" or empty; never a password.
    QString lockState;
    // PDF version times ten (17 for 1.7).
    float fileVersion = 0.0f;
    quint32 permissions = 0;
    bool fullAccess = false;
};

inline const QString kLockStateLocked = QStringLiteral("LOCKED");
inline const QString kLockStateUnlocked = QStringLiteral("UNLOCKED");
