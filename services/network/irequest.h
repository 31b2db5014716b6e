#pragma once

#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariant>

// One web request and the shape of its answer.
//
// Every request ends with one answer (state, code, data, opaque):
//    1  final status 200, 204 or 206 without a network error; code the status, data the body
//   -1  anything else (other status, network error, refused address or redirect); code the status or 0
//  -11  the reply ran past its time-out
//  -12  the caller aborted it
//  -13  the body could not be written to the record's file (saveTo); code the status
//  -14  the body ran past its bound (maxBytes, the asked range, or kMaxMemoryBody); code the status
class IRequest : public QObject
{
    Q_OBJECT
public:
    enum Method { Get = 0, Post = 1, Head = 2, Delete = 3 };
    enum State { Success = 1, Failed = -1, TimedOut = -11, Aborted = -12, WriteFailed = -13, TooLarge = -14 };

    // An answer kept in memory (not saveTo) is bounded by this unless maxBytes says otherwise.
    static constexpr qint64 kMaxMemoryBody = 8 * 1024 * 1024;

    struct RequestStruct
    {
        QNetworkRequest request;
        int method = Get;
        int timeout = 30000;
        QByteArray body;
        QVariant opaque;
        bool frameRead = false;
        // The shared headers of the moment the request was made; they go on the wire only when the request is
        // sent to our own web API or account back end, never to other hosts.
        QMap<QString, QString> commonHeaders;
        // When set, the body is written while it arrives into this file at saveOffset (the file is not truncated)
        // instead of being collected; the answer then carries no data.
        QString saveTo;
        qint64 saveOffset = 0;
        // The most body bytes taken: for saveTo the whole file that a 200 may bring (a 206 is bounded by the asked
        // range), else the answer in memory (0: kMaxMemoryBody). What goes past it fails the request with -14.
        qint64 maxBytes = 0;
    };

    explicit IRequest(QObject *parent = nullptr) : QObject(parent) {}

    const RequestStruct &requestStruct() const { return m_request; }

    virtual void setRequest(const RequestStruct &request) = 0;
    virtual void process() = 0;

Q_SIGNALS:
    void requestFinished();

protected:
    RequestStruct m_request;
};
