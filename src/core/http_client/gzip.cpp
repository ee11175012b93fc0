#include "core/http_client/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace vel {

QByteArray gzipCompress(const QByteArray &data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))) + 32);
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&zs, Z_FINISH);
    const auto written = static_cast<qsizetype>(zs.total_out);
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) return {};
    out.resize(written);
    // The room reserved was as large as the input (a sort's PutAll: a hundred megabytes): what is
    // sent keeps only what it holds.
    out.squeeze();
    return out;
}

struct GzipDeflater::Stream {
    z_stream zs{};
    bool open = false;
    ~Stream() {
        if (open) deflateEnd(&zs);
    }
};

GzipDeflater::GzipDeflater() : _stream(std::make_unique<Stream>()) {
    _stream->open =
            deflateInit2(&_stream->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    _broken = !_stream->open;
}

GzipDeflater::~GzipDeflater() = default;

bool GzipDeflater::run(int flush) {
    z_stream &zs = _stream->zs;
    char buf[65536];
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        const int ret = deflate(&zs, flush);
        if (ret == Z_STREAM_ERROR) return false;
        _out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
        if (flush == Z_FINISH ? ret == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0) return true;
        if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
    }
}

bool GzipDeflater::feed(const char *data, qsizetype size) {
    if (_broken) return false;
    if (size <= 0) return true;
    z_stream &zs = _stream->zs;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = static_cast<uInt>(size);
    _broken = !run(Z_NO_FLUSH);
    return !_broken;
}

QByteArray GzipDeflater::finish() {
    if (_broken || !run(Z_FINISH)) return {};
    _broken = true; // the stream is ended
    _out.squeeze();
    return std::exchange(_out, QByteArray());
}

struct GzipInflater::Stream {
    z_stream zs{};
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&zs);
    }
};

GzipInflater::GzipInflater(InflateLimits limits) : _stream(std::make_unique<Stream>()), _limits(limits) {
    _stream->open = inflateInit2(&_stream->zs, 15 + 32) == Z_OK;
    _broken = !_stream->open;
}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::feed(const char *data, qsizetype size) {
    if (_broken) return false;
    if (size <= 0) return true;
    if (_finished) return true; // bytes after the end of the stream are not read
    z_stream &zs = _stream->zs;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = static_cast<uInt>(size);
    char buf[65536];
    while (zs.avail_in > 0 && !_finished) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        const uInt before = zs.avail_in;
        const int ret = inflate(&zs, Z_NO_FLUSH);
        _consumed += before - zs.avail_in;
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
            _broken = true;
            return false;
        }
        const auto produced = static_cast<qsizetype>(sizeof buf - zs.avail_out);
        const qint64 total = _produced + produced;
        if (total > _limits.maxBytes)
            throw InflateLimitError(
                    QStringLiteral("The compressed answer inflates past the limit of %1 bytes").arg(_limits.maxBytes));
        if (total > _limits.ratioFloorBytes &&
            double(total) > _limits.maxRatio * double(std::max<qint64>(_consumed, 1)))
            throw InflateLimitError(QStringLiteral("The compressed answer inflates more than %1 times its size "
                                                   "(%2 bytes from %3)")
                                            .arg(_limits.maxRatio)
                                            .arg(total)
                                            .arg(_consumed));
        _out.append(buf, produced);
        _produced = total;
        if (ret == Z_STREAM_END) _finished = true;
        if (ret == Z_BUF_ERROR && produced == 0) break; // needs more input
    }
    return true;
}

std::optional<QByteArray> gzipDecompress(const QByteArray &data, InflateLimits limits) {
    if (data.isEmpty()) return QByteArray();
    GzipInflater inflater(limits);
    if (!inflater.feed(data) || !inflater.finished()) return std::nullopt; // broken or truncated
    return std::move(inflater.output());
}

bool looksGzipped(const QByteArray &data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
            static_cast<unsigned char>(data[1]) == 0x8b;
}

} // namespace vel
