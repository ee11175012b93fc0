#pragma once

// The AI work report pages: the list of the twelve months (December at the top), the consent to
// the processing of data by AI asked once per login, and a month's report page that generates
// the report and shows it. Server Markdown is shown in a read-only browser that loads nothing and
// opens a link only on a click, and only an https one.

#include "screens/widgets/kit/completer.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTextBrowser;
class QVBoxLayout;

namespace vel {
class AiAssistantCubit;
class AiAssistantService;
class AiReportsCubit;
class UserStorage;
} // namespace vel

namespace vel::ai_assistant {

struct AiAssistantDeps {
    AiAssistantService *service = nullptr;
    UserStorage *users = nullptr;
    AiReportsCubit *reports = nullptr;
    // Opens an https link in the desktop's browser.
    std::function<void(const QString &url)> openUrl;
};

// The app's own: the locator's AI service, identity store and report store, and the scope's link opener.
AiAssistantDeps appAiAssistantDeps();

// Whether a link of server content may be opened (https only).
bool isAllowedReportLink(const QUrl &url);

// The report text view: Markdown, read-only, no resources loaded, links handed to onLink on a click.
class ReportMarkdownView;

class MonthItem : public QAbstractButton {
    Q_OBJECT
public:
    MonthItem(int month, bool generated, QWidget *parent = nullptr);
    int month() const { return _month; }
    bool generated() const { return _generated; }
    QSize sizeHint() const override { return {300, 52}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _month;
    bool _generated;
};

class AIAssistantScreen : public QWidget {
    Q_OBJECT
public:
    AIAssistantScreen(AiAssistantDeps deps, bool isSection, QWidget *parent = nullptr);
    // The rows, top (December) to bottom (January).
    QList<MonthItem *> months() const;
    // What a row's tap does: ask for the consent when it was not given, then open the month.
    void tapMonth(int month);
    void openMonth(int month);

protected:
    void changeEvent(QEvent *) override;

private:
    void rebuild();
    AiAssistantDeps _deps;
    bool _isSection;
    QWidget *_content = nullptr;
};

class AIReportPage : public QWidget {
    Q_OBJECT
public:
    AIReportPage(int month, AiAssistantDeps deps, std::unique_ptr<AiAssistantCubit> cubit, QWidget *parent = nullptr);
    ~AIReportPage() override;
    AiAssistantCubit *cubit() const { return _cubit.get(); }
    QString title() const;
    QAbstractButton *generateButton() const { return _button; }
    QString generateLabel() const;
    // The shown report text ("" when none), whether the placeholder or the loading view shows.
    QString shownReport() const;
    bool showsPlaceholder() const;
    bool showsLoading() const;
    QTextBrowser *browser() const;

private:
    void render();
    int _month;
    AiAssistantDeps _deps;
    std::unique_ptr<AiAssistantCubit> _cubit;
    QLabel *_title = nullptr;
    QWidget *_section = nullptr;
    QVBoxLayout *_sectionColumn = nullptr;
    QAbstractButton *_button = nullptr;
    QWidget *_buttonBox = nullptr;
    QString _shown;
    int _mode = 0; // 0 placeholder, 1 loading, 2 text
};

// ---- consent ------------------------------------------------------------------------------------

class ConsentDataProcessingDialog : public QWidget {
    Q_OBJECT
public:
    ConsentDataProcessingDialog(std::function<void()> accept, std::function<void(const QString &)> openUrl,
                                QWidget *parent = nullptr);
    void toggleConsentPersonal();
    void toggleConsentImpersonal();
    bool personal() const { return _personal; }
    bool impersonal() const { return _impersonal; }
    QAbstractButton *continueButton() const { return _continue; }
    QAbstractButton *closeButton() const { return _close; }
    QAbstractButton *personalItem() const { return _personalItem; }
    QAbstractButton *impersonalItem() const { return _impersonalItem; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    std::function<void()> _accept;
    bool _personal = false;
    bool _impersonal = false;
    QAbstractButton *_continue = nullptr;
    QAbstractButton *_close = nullptr;
    QAbstractButton *_personalItem = nullptr;
    QAbstractButton *_impersonalItem = nullptr;
};

// Shows the dialog over the window and returns at once.
void showConsentDataProcessingDialog(QWidget *context, std::function<void()> accept,
                                     std::function<void(const QString &)> openUrl);

} // namespace vel::ai_assistant
