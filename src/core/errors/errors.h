#pragma once

#include <QString>
#include <stdexcept>

namespace vel {

// Every failure the application throws on purpose derives from AppError. State holders catch
// around each event, log the error and emit an error state.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

// The local database refused or failed a statement.
class DatabaseError : public AppError {
public:
    using AppError::AppError;
};

// A transport failure: no connection, time-out, a cancelled request.
class NetworkError : public AppError {
public:
    enum class Kind {
        ConnectionRefused,
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        Cancelled,
        BadCertificate,
        Unknown
    };
    NetworkError(Kind kind, const QString &message) : AppError(message), _kind(kind) {}
    Kind kind() const noexcept { return _kind; }

private:
    Kind _kind;
};

// The server answered, but with a status or body that the caller cannot use.
class HttpError : public AppError {
public:
    HttpError(int status, const QString &message) : AppError(message), _status(status) {}
    int status() const noexcept { return _status; }

private:
    int _status;
};

// A wire record or stored value could not be decoded.
class FormatError : public AppError {
public:
    using AppError::AppError;
};

// Input that breaks a rule of the caller (bad argument, bad state).
class ArgumentError : public AppError {
public:
    using AppError::AppError;
};

// Something looked up does not exist.
class NotFoundError : public AppError {
public:
    using AppError::AppError;
};

// An operation was started on an object that is already closed or disposed.
class StateError : public AppError {
public:
    using AppError::AppError;
};

// A platform layer (keychain, notifications, audio) failed or is missing.
class PlatformError : public AppError {
public:
    using AppError::AppError;
};

} // namespace vel

namespace vel {

// A failure that carries only its message. Its text is "Exception: " followed by the message;
// code that compares failure texts strips that prefix first.
class GeneralError : public AppError {
public:
    using AppError::AppError;
    QString text() const { return QStringLiteral("Exception: ") + message(); }
};

// An operation that did not finish within its limit.
class TimeoutError : public AppError {
public:
    TimeoutError(const QString &message, qint64 limitMs) : AppError(message), _limitMs(limitMs) {}
    qint64 limitMs() const noexcept { return _limitMs; }

private:
    qint64 _limitMs;
};

} // namespace vel
