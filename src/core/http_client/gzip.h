#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vel {

// How large an answer may grow. The largest real answer (a first download of a big account)
// inflates to a few hundred megabytes at far less than 200:1; a stream that inflates past both
// the floor and the ratio, or past the cap, is refused rather than held in memory. The cap also
// bounds an answer that comes plain: each kind of answer sets its own (see AnswerLimit).
struct InflateLimits {
    static constexpr qint64 kDefaultMaxBytes = qint64(512) << 20;
    static constexpr qint64 kDefaultRatioFloorBytes = qint64(16) << 20;
    static constexpr double kDefaultMaxRatio = 200.0;

    qint64 maxBytes = kDefaultMaxBytes;               // never more than this many answer bytes
    qint64 ratioFloorBytes = kDefaultRatioFloorBytes; // the ratio is checked past this size
    double maxRatio = kDefaultMaxRatio;               // inflated bytes per compressed byte
};

// A compressed stream that inflates past its limits.
class InflateLimitError : public std::runtime_error {
public:
    explicit InflateLimitError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

// Inflates a gzip (or zlib) stream piece by piece as it arrives, within limits.
class GzipInflater {
public:
    explicit GzipInflater(InflateLimits limits = {});
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Inflates the next piece onto the output. Throws InflateLimitError past a limit; false when
    // the data is not a valid compressed stream. Bytes after the end of the stream are ignored.
    bool feed(const char *data, qsizetype size);
    bool feed(const QByteArray &data) { return feed(data.constData(), data.size()); }
    // True once the whole stream has been inflated.
    bool finished() const { return _finished; }
    qint64 consumed() const { return _consumed; }
    // Everything inflated so far, also what take() handed out.
    qint64 produced() const { return _produced; }
    QByteArray &output() { return _out; }
    // The output inflated since the last take(), handed over (for a caller that writes it on).
    QByteArray take() { return std::exchange(_out, QByteArray()); }

private:
    struct Stream;
    std::unique_ptr<Stream> _stream;
    InflateLimits _limits;
    QByteArray _out;
    qint64 _consumed = 0;
    qint64 _produced = 0;
    bool _finished = false;
    bool _broken = false;
};

// Compresses a text handed over piece by piece into one gzip stream: the same bytes that
// gzipCompress makes of the whole text, without the whole text ever being held.
class GzipDeflater {
public:
    GzipDeflater();
    ~GzipDeflater();
    GzipDeflater(const GzipDeflater &) = delete;
    GzipDeflater &operator=(const GzipDeflater &) = delete;

    // False once the stream is broken (zlib refused it); pieces after that are ignored.
    bool feed(const char *data, qsizetype size);
    // The compressed stream; empty when it broke.
    QByteArray finish();

private:
    bool run(int flush);
    struct Stream;
    std::unique_ptr<Stream> _stream;
    QByteArray _out;
    bool _broken = false;
};

// gzip-compresses data (zlib, gzip wrapper, default level).
QByteArray gzipCompress(const QByteArray &data);
// Decompresses gzip (or zlib) data; none when the data is not a complete compressed stream.
// Throws InflateLimitError when it inflates past the limits.
std::optional<QByteArray> gzipDecompress(const QByteArray &data, InflateLimits limits = {});
// True when data starts with the gzip magic bytes.
bool looksGzipped(const QByteArray &data);

} // namespace vel
