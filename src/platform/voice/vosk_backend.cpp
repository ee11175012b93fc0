/*
 * Runs offline speech recognition on libvosk, found and loaded at run time. loadVoskModel() picks
 * a library path, gets the shared table of C functions and opens the model folder; the model then
 * makes recognisers, which pass audio in and hand the library's JSON back unchanged. Lifetimes are
 * chained by shared_ptr: a recogniser holds its model, and the function table stays until the last
 * of them is gone.
 */
#include "platform/voice/offline_recognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <stdexcept>

namespace vel {

namespace {

// The library's C calls, declared here and resolved when the library is loaded.
struct VoskCalls {
    QLibrary library;
    void *(*modelNew)(const char *) = nullptr;
    void (*modelFree)(void *) = nullptr;
    void *(*recognizerNew)(void *, float) = nullptr;
    void (*recognizerFree)(void *) = nullptr;
    void (*setMaxAlternatives)(void *, int) = nullptr;
    void (*setWords)(void *, int) = nullptr;
    void (*setPartialWords)(void *, int) = nullptr;
    int (*acceptWaveform)(void *, const char *, int) = nullptr;
    const char *(*result)(void *) = nullptr;
    const char *(*partialResult)(void *) = nullptr;
    const char *(*finalResult)(void *) = nullptr;
    void (*setLogLevel)(int) = nullptr;

    // The pointer type comes from the field, so a signature declared above must match the
    // library's function; the cast hides a mismatch.
    template <class F>
    bool resolve(F &fn, const char *name) {
        fn = reinterpret_cast<F>(library.resolve(name));
        return fn != nullptr;
    }
    bool load(const QString &path) {
        library.setFileName(path);
        if (!library.load()) return false;
        // Stops at the first missing symbol and reports failure, so a table that is handed out has
        // all its pointers set.
        return resolve(modelNew, "vosk_model_new") && resolve(modelFree, "vosk_model_free") &&
                resolve(recognizerNew, "vosk_recognizer_new") && resolve(recognizerFree, "vosk_recognizer_free") &&
                resolve(setMaxAlternatives, "vosk_recognizer_set_max_alternatives") &&
                resolve(setWords, "vosk_recognizer_set_words") &&
                resolve(setPartialWords, "vosk_recognizer_set_partial_words") &&
                resolve(acceptWaveform, "vosk_recognizer_accept_waveform") &&
                resolve(result, "vosk_recognizer_result") && resolve(partialResult, "vosk_recognizer_partial_result") &&
                resolve(finalResult, "vosk_recognizer_final_result") && resolve(setLogLevel, "vosk_set_log_level");
    }
};

// The first library that loads serves the whole process, and a different path given later is
// ignored. A failure is not remembered, so a later call may try again with another path.
std::shared_ptr<VoskCalls> voskCalls(const QString &path) {
    static QMutex mutex;
    static std::shared_ptr<VoskCalls> loaded;
    QMutexLocker lock(&mutex);
    if (loaded) return loaded;
    auto calls = std::make_shared<VoskCalls>();
    if (path.isEmpty() || !calls->load(path)) return nullptr;
    // A negative level silences the library's log. It is set before the table is shared, while the
    // lock is held.
    calls->setLogLevel(-1);
    loaded = calls;
    return loaded;
}

// Copies the text, which stays the library's property and must not be freed here. Null becomes an
// empty string.
QString fromC(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

class VoskRecognizer final : public OfflineRecognizer {
public:
    VoskRecognizer(std::shared_ptr<VoskCalls> calls, std::shared_ptr<void> model, void *handle)
        : _calls(std::move(calls)), _model(std::move(model)), _handle(handle) {}
    // The handle goes first, while the model and the function table are still held as members.
    ~VoskRecognizer() override { _calls->recognizerFree(_handle); }
    bool acceptWaveform(const QByteArray &pcm) override {
        // The library answers 1 at the end of an utterance, 0 while it goes on and -1 on an error,
        // so an error reads as false. The length is in bytes.
        return _calls->acceptWaveform(_handle, pcm.constData(), int(pcm.size())) == 1;
    }
    QString result() override { return fromC(_calls->result(_handle)); }
    QString partialResult() override { return fromC(_calls->partialResult(_handle)); }
    QString finalResult() override { return fromC(_calls->finalResult(_handle)); }

private:
    std::shared_ptr<VoskCalls> _calls;
    std::shared_ptr<void> _model; // kept while a recogniser of it lives
    void *_handle;
};

class VoskModel final : public OfflineModel {
public:
    // The deleter holds its own reference to the table, so modelFree can still be called when the
    // last owner is a recogniser that outlived this object.
    VoskModel(std::shared_ptr<VoskCalls> calls, void *model)
        : _calls(calls), _model(model, [calls](void *m) { calls->modelFree(m); }) {}
    std::unique_ptr<OfflineRecognizer> createRecognizer(float sampleRate) override {
        void *handle = _calls->recognizerNew(_model.get(), sampleRate);
        if (!handle) throw std::runtime_error("Failed to create recognizer");
        // The recogniser takes over the handle and also shares the model.
        auto recognizer = std::make_unique<VoskRecognizer>(_calls, _model, handle);
        // Asks for up to two alternatives, and for word details in both full and partial results.
        _calls->setMaxAlternatives(handle, 2);
        _calls->setWords(handle, 1);
        _calls->setPartialWords(handle, 1);
        return recognizer;
    }

private:
    std::shared_ptr<VoskCalls> _calls;
    std::shared_ptr<void> _model;
};

} // namespace

// Gives the first library file found, or an empty string. The environment variable is binding: if
// it names a file that does not exist, the answer is empty and no other place is searched.
QString voskLibraryPath() {
    const QString fromEnv = qEnvironmentVariable("VELORA_VOSK_LIBRARY");
    if (!fromEnv.isEmpty()) return QFileInfo::exists(fromEnv) ? fromEnv : QString();
    // The program's folder is known only once the application object exists.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lib/libvosk.so"));
        if (QFileInfo::exists(beside)) return beside;
    }
    for (const char *dir : {"/usr/local/lib", "/usr/lib", "/usr/lib/x86_64-linux-gnu"}) {
        const QString p = QDir(QString::fromLatin1(dir)).filePath(QStringLiteral("libvosk.so"));
        if (QFileInfo::exists(p)) return p;
    }
    return {};
}

// The library is loaded before the folder is checked, so it stays loaded even when the folder
// turns out to be wrong. An empty libraryPath starts the search above.
std::shared_ptr<OfflineModel> loadVoskModel(const QString &modelFolder, const QString &libraryPath) {
    const std::shared_ptr<VoskCalls> calls = voskCalls(libraryPath.isEmpty() ? voskLibraryPath() : libraryPath);
    if (!calls || modelFolder.isEmpty() || !QFileInfo(modelFolder).isDir())
        throw std::runtime_error("Failed to load model");
    // The encoded path is a temporary that lives until this call returns.
    void *model = calls->modelNew(QFile::encodeName(modelFolder).constData());
    if (!model) throw std::runtime_error("Failed to load model");
    return std::make_shared<VoskModel>(calls, model);
}

} // namespace vel
