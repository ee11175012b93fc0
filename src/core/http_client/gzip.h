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

// Compresses a text handed over piece by piece into one gzip stream, without the whole text ever
// being held. A text of at most one block is compressed as gzipCompress does it. A longer one is
// cut into blocks at fixed offsets and the blocks are compressed side by side on threads of the
// deflater's own, each with the 32 KB before it as its dictionary and ended on a byte boundary,
// the last one ending the stream: one gzip stream (one header, one trailer) that any inflater reads
// as the text. The bytes depend only on the text, never on how it was handed over.
class GzipDeflater {
public:
    static constexpr qsizetype kBlockBytes = qsizetype(1) << 20;

    // `threads`: how many blocks are compressed at once (0: chosen from the machine's cores).
    explicit GzipDeflater(int threads = 0);
    ~GzipDeflater();
    GzipDeflater(const GzipDeflater &) = delete;
    GzipDeflater &operator=(const GzipDeflater &) = delete;

    // False once the stream is broken (zlib refused it); pieces after that are ignored.
    bool feed(const char *data, qsizetype size);
    // The compressed stream; empty when it broke.
    QByteArray finish();

private:
    struct Blocks;
    void send(bool last);
    void collect(bool all);
    std::unique_ptr<Blocks> _blocks;
    QByteArray _pending; // the text not yet handed to a block (at most one block of it)
    QByteArray _out;
    int _threads = 1;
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
