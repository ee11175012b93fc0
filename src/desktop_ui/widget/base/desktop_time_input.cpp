#include "desktop_ui/widget/base/desktop_time_input.h"

#include <QRegularExpression>

namespace vel::kit {

namespace {
const QRegularExpression &partial() {
    static const QRegularExpression re(QStringLiteral("^\\d{0,2}(:\\d{0,2})?$"));
    return re;
}
const QRegularExpression &threeDigits() {
    static const QRegularExpression re(QStringLiteral("^\\d{3}$"));
    return re;
}
const QRegularExpression &complete() {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    return re;
}
} // namespace

const QStringList &DesktopTimeInput::times() {
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i < 96; ++i)
            l << QStringLiteral("%1:%2").arg(i / 4, 2, 10, QLatin1Char('0')).arg((i % 4) * 15, 2, 10, QLatin1Char('0'));
        return l;
    }();
    return list;
}

DesktopTimeInput::DesktopTimeInput(QString saved, QString startText)
    : _controllerText(std::move(saved)), _startText(std::move(startText)) {
    _text = this->saved();
}

QString DesktopTimeInput::saved() const {
    return (!_startText.isEmpty() && _controllerText == _startText) ? QString() : _controllerText;
}

bool DesktopTimeInput::edit(const QString &next) {
    QString value = next;
    if (_text.size() == 2 && value.startsWith(_text) && threeDigits().match(value).hasMatch())
        value = value.left(2) + QLatin1Char(':') + value.mid(2);
    if (!partial().match(value).hasMatch()) return false;
    _edited = true;
    _active.reset();
    _text = value;
    return true;
}

QStringList DesktopTimeInput::options() const {
    if (!_edited && _text == saved()) return times();
    QStringList out;
    for (const QString &t : times())
        if (t.startsWith(_text)) out << t;
    return out;
}

int DesktopTimeInput::initialIndex() const {
    const auto m = complete().match(saved());
    if (_edited || !m.hasMatch()) return 0;
    return m.captured(1).toInt() * 4 + m.captured(2).toInt() / 15;
}

void DesktopTimeInput::move(int delta) {
    const QStringList opts = options();
    if (opts.isEmpty()) return;
    _active = std::clamp(_active.value_or(initialIndex()) + delta, 0, int(opts.size()) - 1);
}

bool DesktopTimeInput::opensUp(double spaceBelow, double fieldTop) { return spaceBelow < 188 && fieldTop > spaceBelow; }

int DesktopTimeInput::firstRow(int optionCount, int initialIndex) {
    if (optionCount < 6) return 0;
    return std::clamp(initialIndex - 2, 0, optionCount - kVisibleRows);
}

double DesktopTimeInput::scrollToRow(int row, double offset, double visibleHeight, double maxOffset) {
    const double top = row * double(kRowHeight);
    double next = offset;
    if (top < offset) next = top;
    else if (top + kRowHeight > offset + visibleHeight) next = top + kRowHeight - visibleHeight;
    return std::clamp(next, 0.0, std::max(0.0, maxOffset));
}

bool DesktopTimeInput::isComplete() const { return complete().match(_text).hasMatch(); }

DesktopTimeInput::Commit DesktopTimeInput::submit() {
    const QStringList opts = options();
    if (!_active && (_text.isEmpty() || isComplete() || opts.isEmpty())) return commit();
    if (!opts.isEmpty()) {
        const int i = std::clamp(_active.value_or(0), 0, int(opts.size()) - 1);
        _text = opts.at(i);
        _edited = true;
    }
    return commit();
}

DesktopTimeInput::Commit DesktopTimeInput::cancel() {
    _edited = false;
    return commit();
}

DesktopTimeInput::Commit DesktopTimeInput::choose(const QString &option) {
    _text = option;
    _edited = true;
    return commit();
}

DesktopTimeInput::Commit DesktopTimeInput::clear() {
    _text.clear();
    _edited = true;
    return commit();
}

DesktopTimeInput::Commit DesktopTimeInput::commit() {
    Commit out;
    if (_edited) {
        const auto m = complete().match(_text);
        if (m.hasMatch()) {
            const int h = std::clamp(m.captured(1).toInt(), 0, 23);
            const int min = std::clamp(m.captured(2).toInt(), 0, 59);
            out.value = QDateTime(QDate(2000, 1, 1), QTime(h, min), Qt::LocalTime);
        } else if (_text.isEmpty() && !saved().isEmpty()) {
            out.deleted = true;
        }
    }
    _edited = false;
    _active.reset();
    _text = saved();
    return out;
}

} // namespace vel::kit
