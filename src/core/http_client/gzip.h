#pragma once

#include <QByteArray>
#include <optional>

namespace vel {

// gzip-compresses data (zlib, gzip wrapper, default level).
QByteArray gzipCompress(const QByteArray &data);
// Decompresses gzip (or zlib) data; none when the data is not a complete compressed stream.
std::optional<QByteArray> gzipDecompress(const QByteArray &data);
// True when data starts with the gzip magic bytes.
bool looksGzipped(const QByteArray &data);

} // namespace vel
