#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace vel {

// Writes a user or employee photo beside the target ("<target>.<uuid>.tmp"), flushes it to disk,
// and moves it onto the target in one step, so readers never see half a picture. When
// `canReplace` is given and answers false once the bytes are written, the write is outdated and
// is abandoned. The temporary file never outlives the call; failures are rethrown.
void writeAvatarFile(const QString &targetPath, const QByteArray &bytes, const std::function<bool()> &canReplace = {});

} // namespace vel
