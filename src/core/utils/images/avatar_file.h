#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// Writes a user or employee photo beside the target ("<target>.<uuid>.tmp"), flushes it to disk,
// and moves it onto the target in one step, so readers never see half a picture. When
// `canReplace` is given and answers false once the bytes are written, the write is outdated and
// is abandoned. The temporary file never outlives the call; failures are rethrown.
void writeAvatarFile(const QString &targetPath, const QByteArray &bytes, const std::function<bool()> &canReplace = {});

// Whether the file's first bytes mark a GIF ("GIF", at least 6 bytes read) or a WebP ("RIFF"....
// "WEBP", 12 bytes read) picture: the kinds that may animate. Anything else counts as still.
bool looksLikeGifOrWebpFile(const QString &path);

// The first frame of an animated picture as PNG data; none when the picture has at most one
// frame (it is left as it is) or cannot be decoded.
std::optional<QByteArray> firstFrameAsPng(const QByteArray &bytes);

} // namespace vel
