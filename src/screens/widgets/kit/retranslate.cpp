/*
 * Switches the interface language of a running program by replacing texts in place.
 * switchInterfaceLanguage sets the new language, builds a map from old text to new with
 * translationMap, swaps what the widgets show through it, and then sends them a LanguageChange
 * event and repaints. Qt's own texts come from a separate translator that
 * installToolkitTranslations exchanges. The old language has to be read before the new one is set.
 */
#include "screens/widgets/kit/retranslate.h"

#include "core/l10n/app_localizations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

namespace vel::kit {

namespace {

// Old text to new text for every plain message of the two catalogues (the first key wins when
// two keys share a text).
QHash<QString, QString> translationMap(const QString &from, const QString &to) {
    QHash<QString, QString> map;
    const AppLocalizations a = lookupAppLocalizations(from);
    const AppLocalizations b = lookupAppLocalizations(to);
    for (const QString &key : a.keys()) {
        // A message with plural forms is shown with its count: the views that show one build
        // it again on the language change.
        if (a.isPlural(key) || !b.contains(key) || b.isPlural(key)) continue;
        const QString before = a.text(key);
        // Texts are matched by what is shown, not by key: if two keys both read "Open" in the old
        // language, a widget showing "Open" gets the new text of the first, whichever key it was
        // built from.
        if (before.isEmpty() || map.contains(before)) continue;
        map.insert(before, b.text(key));
    }
    return map;
}

} // namespace

void installToolkitTranslations(const QString &languageCode) {
    // The translator is a child of the application, so this guarded pointer turns null when the
    // application deletes it, and it is not deleted a second time here.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (languageCode == QLatin1String("en") || !QCoreApplication::instance()) return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Portuguese ships as Brazilian Portuguese.
    const QStringList names = {QStringLiteral("qtbase_") + languageCode,
                               QStringLiteral("qtbase_") + languageCode + QStringLiteral("_BR")};
    // The plain name is tried before the _BR one: for "pt" that is qtbase_pt, then qtbase_pt_BR.
    // If neither loads, the translator is deleted and Qt's texts stay in English.
    for (const QString &name : names)
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return;
        }
    delete translator;
}

int switchInterfaceLanguage(const QString &languageCode) {
    QString from = currentLanguage();
    if (!AppLocalizations::supportedLanguages().contains(from)) from = QStringLiteral("en");
    setCurrentLanguage(languageCode);
    const QString to = currentLanguage();
    if (from != to) installToolkitTranslations(to);
    int changed = 0;
    if (from != to) {
        const QHash<QString, QString> map = translationMap(from, to);
        auto swap = [&map, &changed](const QString &text, auto set) {
            if (text.isEmpty()) return;
            auto it = map.constFind(text);
            // A text that is not in the map, such as one composed from values, stays as it is and
            // does not count as changed.
            if (it == map.constEnd() || *it == text) return;
            set(*it);
            ++changed;
        };
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *l = qobject_cast<QLabel *>(w); l && l->textFormat() != Qt::RichText)
                swap(l->text(), [l](const QString &t) { l->setText(t); });
            if (auto *b = qobject_cast<QAbstractButton *>(w)) swap(b->text(), [b](const QString &t) { b->setText(t); });
            if (auto *e = qobject_cast<QLineEdit *>(w))
                swap(e->placeholderText(), [e](const QString &t) { e->setPlaceholderText(t); });
            swap(w->toolTip(), [w](const QString &t) { w->setToolTip(t); });
            swap(w->accessibleName(), [w](const QString &t) { w->setAccessibleName(t); });
        }
    }
    // Views that build texts from values, and the ones that rebuild in the new language.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Sent even when from and to are equal; the swap was skipped then and changed stays 0.
        QEvent e(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &e);
        for (QWidget *child : w->findChildren<QWidget *>()) {
            QEvent ce(QEvent::LanguageChange);
            QCoreApplication::sendEvent(child, &ce);
        }
    }
    repaintAllWindows();
    return changed;
}

void repaintAllWindows() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        w->update();
        for (QWidget *child : w->findChildren<QWidget *>()) child->update();
    }
}

} // namespace vel::kit
