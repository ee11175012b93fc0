/*
 * Runs offline speech recognition on libpocketsphinx, which is loaded at run time, so the program
 * starts without it. loadPocketsphinxModel() checks the library and the file paths, the model
 * turns those paths into a decoder for each recogniser, and the recogniser feeds it audio and
 * answers in JSON. All of them share one table of C functions through a shared_ptr. A recogniser
 * keeps an utterance open from its constructor to its destructor: whatever closes one opens the
 * next at once.
 */
#include "platform/voice/offline_recognizer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMutex>
#include <QRegularExpression>
#include <stdexcept>

namespace vel {

namespace {

// The decoder's C calls (libpocketsphinx and the sphinxbase it brings), declared here and
// resolved when the library is loaded.
struct SphinxCalls {
    QLibrary library;
    const void *(*args)() = nullptr;
    void *(*cmdLnInit)(void *, const void *, int, ...) = nullptr;
    int (*cmdLnFree)(void *) = nullptr;
    void *(*init)(void *) = nullptr;
    int (*free)(void *) = nullptr;
    int (*startUtt)(void *) = nullptr;
    int (*endUtt)(void *) = nullptr;
    int (*processRaw)(void *, const qint16 *, size_t, int, int) = nullptr;
    const char *(*hyp)(void *, qint32 *) = nullptr;
    quint8 (*inSpeech)(void *) = nullptr;
    void *(*segIter)(void *) = nullptr;
    void *(*segNext)(void *) = nullptr;
    const char *(*segWord)(void *) = nullptr;
    void (*segFrames)(void *, int *, int *) = nullptr;
    void (*segFree)(void *) = nullptr;

    // The template takes the pointer type from the field, so each signature declared above must
    // match the C function exactly; nothing checks the cast.
    template <class F>
    bool resolve(F &fn, const char *name) {
        fn = reinterpret_cast<F>(library.resolve(name));
        return fn != nullptr;
    }
    bool load() {
        library.setFileName(QStringLiteral("pocketsphinx"));
        // Version 3 asks for the library with that major number, as in libpocketsphinx.so.3, which
        // is there even without development files.
        library.setFileNameAndVersion(QStringLiteral("pocketsphinx"), 3);
        if (!library.load()) return false;
        // One missing symbol makes the whole load fail, so the code that uses the table need not
        // test single pointers.
        return resolve(args, "ps_args") && resolve(cmdLnInit, "cmd_ln_init") && resolve(cmdLnFree, "cmd_ln_free_r") &&
                resolve(init, "ps_init") && resolve(free, "ps_free") && resolve(startUtt, "ps_start_utt") &&
                resolve(endUtt, "ps_end_utt") && resolve(processRaw, "ps_process_raw") && resolve(hyp, "ps_get_hyp") &&
                resolve(inSpeech, "ps_get_in_speech") && resolve(segIter, "ps_seg_iter") &&
                resolve(segNext, "ps_seg_next") && resolve(segWord, "ps_seg_word") &&
                resolve(segFrames, "ps_seg_frames") && resolve(segFree, "ps_seg_free");
    }
};

// Tries the load once per process and remembers failure as well as success: a library installed
// later is found only after a restart. The mutex lets several threads ask at the same time.
std::shared_ptr<SphinxCalls> sphinxCalls() {
    static QMutex mutex;
    static std::shared_ptr<SphinxCalls> loaded;
    static bool tried = false;
    QMutexLocker lock(&mutex);
    if (tried) return loaded;
    tried = true;
    auto calls = std::make_shared<SphinxCalls>();
    if (calls->load()) loaded = calls;
    return loaded;
}

// Segment times come as frame numbers at this rate, so frame 150 lies 1.5 seconds into the
// utterance.
constexpr double kFramesPerSecond = 100.0;
constexpr int kSampleRate = 16000;

// One decoder; an utterance ends when the decoder's voice detector leaves speech.
class SphinxRecognizer final : public OfflineRecognizer {
public:
    SphinxRecognizer(std::shared_ptr<SphinxCalls> calls, void *decoder) : _c(std::move(calls)), _ps(decoder) {
        _c->startUtt(_ps);
    }
    // Closes the open utterance before the decoder is freed. The function table is still valid
    // here, as members are destroyed only after this body.
    ~SphinxRecognizer() override {
        _c->endUtt(_ps);
        _c->free(_ps);
    }
    // Returns true when an utterance has just ended and result() holds its JSON. Silence before
    // the first speech returns false because _heard is not set yet; speech sets it, and the first
    // chunk after which the detector reports no speech closes the utterance.
    bool acceptWaveform(const QByteArray &pcm) override {
        const size_t samples = size_t(pcm.size()) / 2;
        // The length is counted in samples, not bytes. The two zeros keep the search running and
        // say that this is only part of an utterance.
        _c->processRaw(_ps, reinterpret_cast<const qint16 *>(pcm.constData()), samples, 0, 0);
        // Counted before endUtterance() can run, so that the next utterance starts after this
        // chunk.
        _samples += qint64(samples);
        const bool speech = _c->inSpeech(_ps) != 0;
        if (speech) _heard = true;
        if (!_heard || speech) return false;
        _result = endUtterance();
        return true;
    }
    QString result() override { return _result; }
    QString partialResult() override {
        QJsonObject o;
        o.insert(QStringLiteral("partial"), hypothesis());
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    // Also opens a new utterance, so the recogniser can take more audio afterwards. The text kept
    // for result() is left as it was.
    QString finalResult() override { return endUtterance(); }

private:
    QString hypothesis() {
        qint32 score = 0;
        const char *h = _c->hyp(_ps, &score);
        return h ? QString::fromUtf8(h).trimmed() : QString();
    }
    // Closes the running utterance, answers it as JSON and opens the next one.
    QString endUtterance() {
        _c->endUtt(_ps);
        // Frame numbers start again with each utterance, so its start in the stream is added. With
        // _uttStart at 32000 the offset is 2.0 seconds, and a word on frames 50 to 99 runs from
        // 2.5 to 3.0.
        const double offset = double(_uttStart) / kSampleRate;
        QJsonArray words;
        QStringList texts;
        // The dictionary marks further pronunciations of a word with a number, as in "read(2)";
        // the suffix is cut off.
        static const QRegularExpression alternate(QStringLiteral("\\(\\d+\\)$"));
        // Asking for the next segment after the last one frees the iterator and gives null. The
        // loop therefore has to run to its end; leaving it early would need segFree.
        for (void *seg = _c->segIter(_ps); seg; seg = _c->segNext(seg)) {
            QString word = QString::fromUtf8(_c->segWord(seg));
            // Leaves out sentence marks, silence and noise, which the decoder lists among the
            // words in angle or square brackets.
            if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[')) continue;
            word.remove(alternate);
            int sf = 0, ef = 0;
            _c->segFrames(seg, &sf, &ef);
            QJsonObject w;
            w.insert(QStringLiteral("word"), word);
            w.insert(QStringLiteral("start"), offset + sf / kFramesPerSecond);
            // The end frame belongs to the word, so one is added to reach the moment after it.
            w.insert(QStringLiteral("end"), offset + (ef + 1) / kFramesPerSecond);
            // A fixed value; no score is read from the decoder.
            w.insert(QStringLiteral("conf"), 1.0);
            words.append(w);
            texts << word;
        }
        QJsonObject o;
        if (!words.isEmpty()) o.insert(QStringLiteral("result"), words);
        o.insert(QStringLiteral("text"), texts.join(u' '));
        _heard = false;
        _uttStart = _samples;
        _c->startUtt(_ps);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    std::shared_ptr<SphinxCalls> _c;
    void *_ps;
    QString _result;
    bool _heard = false;
    qint64 _samples = 0;
    qint64 _uttStart = 0;
};

class SphinxModel final : public OfflineModel {
public:
    SphinxModel(std::shared_ptr<SphinxCalls> calls, PocketsphinxFiles files)
        : _c(std::move(calls)), _files(std::move(files)) {}
    // Each call builds a decoder of its own from the stored paths. Damaged model files therefore
    // show up here and not in loadPocketsphinxModel().
    std::unique_ptr<OfflineRecognizer> createRecognizer(float sampleRate) override {
        if (int(sampleRate) != kSampleRate) throw std::runtime_error("Unsupported sample rate");
        // The encoded paths need names of their own, because the call below takes bare pointers
        // into them.
        const QByteArray hmm = QFile::encodeName(_files.acoustic);
        const QByteArray lm = QFile::encodeName(_files.languageModel);
        const QByteArray dict = QFile::encodeName(_files.dictionary);
        void *config = _c->cmdLnInit(nullptr, _c->args(), 1, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                     dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
        if (!config) throw std::runtime_error("Failed to create recognizer");
        void *decoder = _c->init(config);
        // Released before the null test, so the configuration is also freed when the decoder could
        // not be made.
        _c->cmdLnFree(config); // the decoder keeps its own reference
        if (!decoder) throw std::runtime_error("Failed to create recognizer");
        return std::make_unique<SphinxRecognizer>(_c, decoder);
    }

private:
    std::shared_ptr<SphinxCalls> _c;
    PocketsphinxFiles _files;
};

} // namespace

PocketsphinxFiles PocketsphinxFiles::usEnglish() {
    const QString root = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");
    return {root + QStringLiteral("en-us"), root + QStringLiteral("en-us.lm.bin"),
            root + QStringLiteral("cmudict-en-us.dict")};
}

// The acoustic model is a folder of files, while the other two are single files. Only their
// presence is tested, not their content.
bool PocketsphinxFiles::present() const {
    return QFileInfo(acoustic).isDir() && QFileInfo::exists(languageModel) && QFileInfo::exists(dictionary);
}

bool pocketsphinxLibraryPresent() { return sphinxCalls() != nullptr; }

std::shared_ptr<OfflineModel> loadPocketsphinxModel(const PocketsphinxFiles &files) {
    std::shared_ptr<SphinxCalls> calls = sphinxCalls();
    if (!calls || !files.present()) throw std::runtime_error("Failed to load model");
    return std::make_shared<SphinxModel>(std::move(calls), files);
}

} // namespace vel
