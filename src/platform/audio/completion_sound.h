#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QSoundEffect;

namespace vel {

// The short sound of a completed task: a WAV played with low latency. A new start cuts a sound
// still playing short.
class CompletionSound : public QObject {
    Q_OBJECT
public:
    // The chime below, written once to "<cache>/velora/sounds/task_done.wav".
    static QUrl defaultSource();

    // An empty source means the default one, made on first use.
    explicit CompletionSound(QUrl source = {}, QObject *parent = nullptr);
    ~CompletionSound() override;
    void restart();
    bool isLoaded() const;

private:
    QUrl _source;
    // Created on first use; it goes with the application object at the latest (a sound effect
    // outliving it breaks the heap when the process ends).
    QPointer<QSoundEffect> _effect;
};

// A chime of two decaying partials, 16-bit mono at 44.1 kHz, as a WAV file's bytes.
QByteArray makeCompletionChimeWav();

} // namespace vel
