/*
 * Converts the arguments one by one, so a rejected one keeps its position and later ones do not
 * shift.
 */
#include "command_line.h"

#include <QString>
#include <QStringDecoder>

namespace host {

namespace {
constexpr qsizetype kMaxUnits = 32767;

std::string toCheckedUtf8(const char *raw) {
    if (!raw) return {};
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(raw));
    if (decoder.hasError()) return {};
    if (text.size() > kMaxUnits) {
        text.truncate(kMaxUnits);
        // Never leave half a surrogate pair behind.
        if (text.back().isHighSurrogate()) text.chop(1);
    }
    return text.toStdString();
}
} // namespace

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv) {
    std::vector<std::string> out;
    if (!argv) return out;
    for (int i = 1; i < argc; ++i) out.push_back(toCheckedUtf8(argv[i]));
    return out;
}

} // namespace host
