// The voice model archive reader over an archive file of any content: a refusal is the only
// allowed failure; a refused archive leaves nothing behind, an accepted one becomes the model
// folder and nothing else, and what it unpacks stays within what its entries can hold.
// fuzz-links: velora_platform
#include "fuzz_options.h"
#include "platform/voice/model_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {
std::unique_ptr<QTemporaryDir> scratch;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Every file and folder under `dir` (links included, never followed), and their bytes in all.
struct Contents {
    int entries = 0;
    qint64 bytes = 0;
};
Contents contentsOf(const QString &dir) {
    Contents c;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        ++c.entries;
        check(!info.isSymLink());
        if (info.isFile()) c.bytes += info.size();
    }
    return c;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/model_archive_fuzz-XXXXXX"));
    return scratch->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString root = scratch->path();
    const QString archive = root + QStringLiteral("/model.zip");
    // The model's place lies a few folders down, so that a write outside it shows.
    const QString place = root + QStringLiteral("/in/deep/models");
    const QString target = place + QStringLiteral("/model");
    {
        QFile f(archive);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    check(QDir().mkpath(place));

    bool accepted = true;
    try {
        vel::unpackModelArchive(archive, target);
    } catch (const std::runtime_error &) {
        accepted = false;
    }

    const QStringList beside =
            QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (accepted) {
        // The model folder, and no half-unpacked folder beside it.
        check(beside == QStringList{QStringLiteral("model")});
        check(QFileInfo(target).isDir() && !QFileInfo(target).isSymLink());
        const Contents c = contentsOf(target);
        check(c.entries <= vel::kMaxModelArchiveEntries * 2);
        // Stored bytes are in the archive; deflate packs at most about 1032:1.
        check(c.bytes <= qint64(size) * 1032 + qint64(c.entries) * 1024);
    } else {
        check(beside.isEmpty());
    }
    // Nothing is written outside the place of the model.
    const auto only = [](const QString &dir, const QStringList &names) {
        check(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) == names);
    };
    only(root, {QStringLiteral("in"), QStringLiteral("model.zip")});
    only(root + QStringLiteral("/in"), {QStringLiteral("deep")});
    only(root + QStringLiteral("/in/deep"), {QStringLiteral("models")});
    check(QDir(place).removeRecursively());
    return 0;
}
