#pragma once

// Types any text into a widget with real key events. QTest::keyClicks takes only ASCII (it
// aborts on Cyrillic); a character outside ASCII goes as a key event that carries its text.

#include <QString>
#include <QTest>
#include <QWidget>

namespace vel::test {

inline void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) QTest::keyClick(widget, char(c.unicode()));
        else QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace vel::test
