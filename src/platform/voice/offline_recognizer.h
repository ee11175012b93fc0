#pragma once

// Offline speech recognition. A model is loaded once from its files; each capture makes a
// recogniser from it that takes 16 kHz mono 16-bit PCM and answers in JSON texts:
//   a finished utterance  {"text": "...", "result": [{"word": "...", "start": s, "end": s}, ...]}
//                         (maybe with "alternatives": [{"text", "confidence", "result"}, ...])
//   the running utterance {"partial": "..."}
// Times are seconds from the start of the recogniser's audio. Two back-ends: the recogniser
// library loaded at run time (its model folder is a setting) and pocketsphinx with its US-English
// model. Both are found at run time, so a machine without them still builds and runs.

#include <QByteArray>
#include <QString>
#include <memory>

namespace vel {

class OfflineRecognizer {
public:
    virtual ~OfflineRecognizer() = default;
    // True when the chunk ended an utterance: result() then holds it. May block for a while: call
    // it off the window's thread.
    virtual bool acceptWaveform(const QByteArray &pcm) = 0;
    virtual QString result() = 0;
    virtual QString partialResult() = 0;
    // The rest of the audio as a finished utterance (empty text when nothing was heard).
    virtual QString finalResult() = 0;
};

class OfflineModel {
public:
    virtual ~OfflineModel() = default;
    // Throws std::runtime_error when the recogniser cannot be made or set up.
    virtual std::unique_ptr<OfflineRecognizer> createRecognizer(float sampleRate) = 0;
};

// The recogniser library: VELORA_VOSK_LIBRARY, else lib/libvosk.so beside the program, else the
// system's. Empty when none is there.
QString voskLibraryPath();
// Loads the model from its folder (slow: call it off the window's thread). Throws
// std::runtime_error("Failed to load model") when the library or the model cannot be used.
std::shared_ptr<OfflineModel> loadVoskModel(const QString &modelFolder, const QString &libraryPath = {});

struct PocketsphinxFiles {
    QString acoustic;      // the acoustic model folder
    QString languageModel; // the n-gram file
    QString dictionary;    // the pronunciation dictionary
    // The US-English model of the Debian package.
    static PocketsphinxFiles usEnglish();
    bool present() const;
};
bool pocketsphinxLibraryPresent();
// Throws std::runtime_error("Failed to load model") when the library or the files are missing.
std::shared_ptr<OfflineModel> loadPocketsphinxModel(const PocketsphinxFiles &files);

} // namespace vel
