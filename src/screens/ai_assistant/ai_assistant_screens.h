#pragma once

// The AI work report pages: the list of the twelve months (December at the top), the consent to
// the processing of data by AI asked once per login, and a month's report page that generates
// the report and shows it. Server Markdown is shown read-only: it loads nothing, opens a link only
// on a click, and only an https one, and is laid out on a worker, once per width.

#include "screens/widgets/kit/completer.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTextDocument;
class QUrl;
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

// A report's Markdown, laid out on a worker (hundreds of kilobytes of markup take seconds), once
// for each width it is shown at; the loop only paints what is in view. Until the first layout is
// back it is a few lines high and blank. No picture or other resource is loaded, local or remote:
// a picture shows as a small placeholder.
class ReportTextView : public QWidget {
public:
    ReportTextView(QString markdown, std::function<void(const QString &)> openUrl, QWidget *parent = nullptr);
    ~ReportTextView() override;
    const QString &markdown() const { return _markdown; }
    // Whether the text is laid out at the view's width.
    bool isLaidOut() const;
    // The laid-out document (none before the first layout is back).
    QTextDocument *document() const { return _doc.get(); }
    // The rendered text; empty before the first layout.
    QString plainText() const;
    // The link target under a point; empty outside links.
    QString anchorAt(const QPoint &point) const;
    // What a click on a link does: an https link opens, anything else is refused.
    void activateLink(const QUrl &url);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void layOut();
    QString _markdown;
    std::function<void(const QString &)> _openUrl;
    std::unique_ptr<QTextDocument> _doc;
    int _docWidth = -1;      // the width _doc is laid out at
    int _pendingWidth = -1;  // the width a worker lays out at now; -1: none
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QString _pressed;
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
    class ReportTextView *reportView() const;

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

// The privacy policy and terms links open in the browser; a page that cannot be opened there
// shows the no-internet dialog.
class ConsentDataProcessingDialog : public QWidget {
    Q_OBJECT
public:
    explicit ConsentDataProcessingDialog(std::function<void()> accept, QWidget *parent = nullptr);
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
void showConsentDataProcessingDialog(QWidget *context, std::function<void()> accept);

} // namespace vel::ai_assistant
