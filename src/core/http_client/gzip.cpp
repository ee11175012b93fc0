/*
 * Compresses and inflates gzip data, whole or piece by piece. The deflater gathers text into
 * blocks, lets worker threads compress them in parallel, and joins the results in text order
 * between one header and one trailer; a text that never outgrows a block is compressed in one call
 * instead. Feeding and joining happen on the caller's thread, and one mutex with one condition
 * variable guards the queues shared with the workers. The inflater checks its size and ratio
 * limits after every piece of output, before keeping it.
 */
#include "core/http_client/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vel {

QByteArray gzipCompress(const QByteArray &data) {
    z_stream zs{};
    // Adding 16 to the 15 window bits makes zlib write the gzip header and trailer itself.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    // deflateBound covers the worst case, so a single deflate call with Z_FINISH can complete the
    // stream; any other outcome returns an empty array.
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

// The blocks of a long text and the threads that compress them. A block is compressed as raw
// deflate data primed with the 32 KB of text before it, and ended with a sync flush (on a byte
// boundary, the stream left open) or, for the last one, with the stream's end; the blocks' data
// joined in text order is one deflate stream.
struct GzipDeflater::Blocks {
    // Belongs to one worker from the moment it leaves waiting until done is set under the lock;
    // after that the joining side reads it.
    struct Block {
        QByteArray input;
        QByteArray dictionary;
        // Kept apart from input, which is already released when the checksums are combined.
        qsizetype length = 0;
        bool last = false;
        QByteArray output;
        uLong crc = 0;
        bool done = false;
        bool failed = false;
    };

    static constexpr qsizetype kWindow = 32768;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Block>> waiting; // not begun, in text order
    std::deque<std::shared_ptr<Block>> sent;    // handed over and not yet joined, in text order
    bool stop = false;
    QByteArray dictionary; // the end of the text handed over so far
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 length = 0;
    // The most blocks that may be handed over and not yet joined, which bounds memory: 4 threads
    // allow 8. Two per thread means a worker can find its next block waiting.
    std::size_t room;
    std::vector<std::jthread> workers;

    explicit Blocks(int threads) : room(std::size_t(2 * threads)) {
        for (int i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
    }
    // Blocks not yet begun are dropped; a worker in the middle of one finishes it before it sees
    // stop and can be joined.
    ~Blocks() {
        {
            std::lock_guard held(lock);
            stop = true;
        }
        changed.notify_all();
        workers.clear(); // joined
    }

    static bool compress(z_stream &zs, Block &b) {
        // Resetting lets a worker reuse one zlib stream for all its blocks. The dictionary has to
        // be set after the reset and before the first deflate call.
        if (deflateReset(&zs) != Z_OK) return false;
        if (!b.dictionary.isEmpty() &&
            deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(b.dictionary.constData()),
                                 static_cast<uInt>(b.dictionary.size())) != Z_OK)
            return false;
        b.crc = crc32(0L, reinterpret_cast<const Bytef *>(b.input.constData()), static_cast<uInt>(b.input.size()));
        zs.next_in = reinterpret_cast<Bytef *>(b.input.data());
        zs.avail_in = static_cast<uInt>(b.input.size());
        b.output.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(b.input.size()))) + 64);
        qsizetype written = 0;
        const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            zs.next_out = reinterpret_cast<Bytef *>(b.output.data() + written);
            zs.avail_out = static_cast<uInt>(b.output.size() - written);
            const int ret = deflate(&zs, flush);
            written = b.output.size() - qsizetype(zs.avail_out);
            if (ret == Z_STREAM_ERROR) return false;
            // The last block is complete only at the stream's end. For the others, input used up
            // is not enough: a full output buffer may mean that flushed bytes are still held back,
            // so room must be left over too.
            if (b.last ? ret == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0) break;
            if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
            b.output.resize(b.output.size() * 2);
        }
        b.output.resize(written);
        // The text is let go as soon as it is compressed.
        QByteArray().swap(b.input);
        QByteArray().swap(b.dictionary);
        return true;
    }

    void work() {
        z_stream zs{};
        // Negative window bits give raw deflate data without header or trailer, which is what
        // allows blocks to be joined.
        const bool open = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            std::shared_ptr<Block> b;
            {
                std::unique_lock held(lock);
                changed.wait(held, [this] { return stop || !waiting.empty(); });
                if (stop) break;
                b = std::move(waiting.front());
                waiting.pop_front();
            }
            // Runs outside the lock, so workers compress at the same time. If zlib could not be
            // set up, each block is still marked done and failed; otherwise collect would wait for
            // it forever.
            const bool ok = open && compress(zs, *b);
            {
                std::lock_guard held(lock);
                b->failed = !ok;
                b->done = true;
            }
            // Workers and the joining thread wait on the same condition variable, so waking just
            // one could wake the wrong side.
            changed.notify_all();
        }
        if (open) deflateEnd(&zs);
    }
};

// By default half the hardware threads, kept between 1 and 6: 8 give 4, 16 give 6, and an unknown
// count of 0 gives 1.
GzipDeflater::GzipDeflater(int threads)
    : _threads(threads > 0 ? threads : std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 6)) {}

GzipDeflater::~GzipDeflater() = default;

void GzipDeflater::send(bool last) {
    if (!_blocks) {
        _blocks = std::make_unique<Blocks>(_threads);
        // The gzip header zlib writes at this level: no name, no time, from a Unix system.
        static const char header[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
        _out.append(header, sizeof header);
    }
    auto block = std::make_shared<Blocks::Block>();
    block->last = last;
    block->length = _pending.size();
    // The block takes the previous block's tail as its dictionary and leaves its own last 32 KB
    // for the next. This must come before the next line empties _pending.
    block->dictionary = std::exchange(_blocks->dictionary, _pending.right(Blocks::kWindow));
    block->input = std::exchange(_pending, QByteArray());
    _blocks->length += quint64(block->length);
    // Waits for a free place before queueing, so a fast producer is held back to the workers'
    // pace.
    collect(false);
    {
        std::lock_guard held(_blocks->lock);
        _blocks->waiting.push_back(block);
        _blocks->sent.push_back(std::move(block));
    }
    _blocks->changed.notify_all();
}

// Joins finished blocks from the front only: if the second is done before the first, it waits its
// turn. With all set it returns once everything is joined, otherwise as soon as there is room for
// one more.
void GzipDeflater::collect(bool all) {
    Blocks &b = *_blocks;
    std::unique_lock held(b.lock);
    for (;;) {
        while (!b.sent.empty() && b.sent.front()->done) {
            const std::shared_ptr<Blocks::Block> done = std::move(b.sent.front());
            b.sent.pop_front();
            if (done->failed) _broken = true;
            // After a failure the remaining blocks are still taken off the queue, so the wait can
            // end, but their data is discarded.
            if (_broken) continue;
            _out.append(done->output);
            // Derives the checksum of the joined text from the two parts' checksums and the second
            // part's length, without reading the text again.
            b.crc = crc32_combine(b.crc, done->crc, static_cast<z_off_t>(done->length));
        }
        if (all ? b.sent.empty() : b.sent.size() < b.room) return;
        b.changed.wait(held);
    }
}

// Cuts the input at block borders: with 10 bytes free and 25 given, 10 fill the block, it is sent,
// and 15 start the next. Returns false once a block has failed or finish has run.
bool GzipDeflater::feed(const char *data, qsizetype size) {
    if (_broken) return false;
    while (size > 0) {
        // A full block goes once more text follows it: a text of exactly one block stays one.
        if (_pending.size() == kBlockBytes) {
            send(false);
            if (_broken) return false;
        }
        // Sending moves the buffer away with its block, so each new block reserves its room once
        // instead of growing step by step.
        if (_pending.capacity() < kBlockBytes) _pending.reserve(kBlockBytes);
        const qsizetype n = std::min(size, kBlockBytes - _pending.size());
        _pending.append(data, n);
        data += n;
        size -= n;
    }
    return true;
}

QByteArray GzipDeflater::finish() {
    if (_broken) return {};
    if (!_blocks) {
        _broken = true; // the stream is ended
        return gzipCompress(std::exchange(_pending, QByteArray()));
    }
    send(true);
    collect(true);
    // Both totals are copied out because the reset below joins the workers and frees the struct.
    const quint64 length = _blocks->length;
    const uLong crc = _blocks->crc;
    _blocks.reset();
    if (_broken) return {};
    _broken = true;
    char trailer[8];
    for (int i = 0; i < 4; ++i) {
        // The gzip trailer is little-endian: a checksum of 0x11223344 is written as 44 33 22 11.
        trailer[i] = char((crc >> (8 * i)) & 0xff);
        trailer[4 + i] = char((length >> (8 * i)) & 0xff); // the length modulo 2^32
    }
    _out.append(trailer, sizeof trailer);
    _out.squeeze();
    return std::exchange(_out, QByteArray());
}

struct GzipInflater::Stream {
    z_stream zs{};
    bool open = false;
    // inflateEnd may only follow a successful inflateInit2, which is what open records.
    ~Stream() {
        if (open) inflateEnd(&zs);
    }
};

GzipInflater::GzipInflater(InflateLimits limits) : _stream(std::make_unique<Stream>()), _limits(limits) {
    // Adding 32 makes zlib detect a gzip or a zlib header by itself.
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
    // Output is produced in pieces of at most 64 KB, so a limit is noticed within one piece and
    // not after the whole answer has been inflated.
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
        // Small outputs are exempt, since short repetitive text can compress very well. Above the
        // floor, a maxRatio of 100 would allow 5000 bytes from 50; the max with 1 keeps the
        // product from being zero.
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

// Empty input gives an empty array, not a failure. Data that stops early passes feed without an
// error, which is why finished is checked as well.
std::optional<QByteArray> gzipDecompress(const QByteArray &data, InflateLimits limits) {
    if (data.isEmpty()) return QByteArray();
    GzipInflater inflater(limits);
    if (!inflater.feed(data) || !inflater.finished()) return std::nullopt; // broken or truncated
    return std::move(inflater.output());
}

// The length is tested first, so shorter data is not indexed past its end.
bool looksGzipped(const QByteArray &data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
            static_cast<unsigned char>(data[1]) == 0x8b;
}

} // namespace vel
