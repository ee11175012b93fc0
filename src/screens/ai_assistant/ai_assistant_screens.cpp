/*
 * Shows a list of months and, for a tapped month, a page where an AI report is generated, read or
 * made again. A tap goes through the consent dialog until consent is stored, then pushes a page
 * with a cubit of its own. That cubit's states drive render(), and a finished report is handed to
 * the shared reports cubit, which both screens watch. The report's Markdown is laid out on a
 * worker thread and painted on the loop, so a long text does not block the window. The widgets
 * borrow services and cubits through raw pointers in the deps structure, which must outlive them.
 */
#include "screens/ai_assistant/ai_assistant_screens.h"

#include "core/async/async.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/locator/service_locator.h"
#include "core/theme/qt_theme.h"
#include "core/utils/constants/constants.h"
#include "data/services/integration_services/integration_services.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"
#include "screens/home/app_scope.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/base/base_launch_url.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

namespace vel::ai_assistant {

// A service that is not registered leaves its field as the structure sets it, and the screens test
// each pointer before use. What is taken here are raw pointers, so nothing in this structure keeps
// a service alive.
AiAssistantDeps appAiAssistantDeps() {
    AiAssistantDeps d;
    ServiceLocator &l = locator();
    if (l.isRegistered<AiAssistantService>()) d.service = l.get<AiAssistantService>().get();
    if (l.isRegistered<UserStorage>()) d.users = l.get<UserStorage>().get();
    if (l.isRegistered<AiReportsCubit>()) d.reports = l.get<AiReportsCubit>().get();
    if (AppScope *s = AppScope::current(); s && s->openUrl) d.openUrl = s->openUrl;
    return d;
}

// The gate for each link of a generated text. A relative link has an empty scheme and is refused,
// as are file and mailto links; an https URL without a host is refused too. QUrl lower-cases the
// scheme while parsing, so a link written with HTTPS in capitals still passes.
bool isAllowedReportLink(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

namespace ai_assistant_screens_local {

// Months run from 0 to 11 throughout the code, while the translation keys start at 1: month 0
// reads pk_month_1 and month 11 reads pk_month_12.
QString monthName(int month) { return kit::loc(QStringLiteral("pk_month_%1").arg(month + 1)); }

// Points into the cubit's own state, so the result must not be kept across a call that may change
// that state. Null means either no cubit or a state other than loaded; callers treat both alike.
const AiReportsLoaded *loadedOf(AiReportsCubit *reports) {
    return reports ? std::get_if<AiReportsLoaded>(&reports->state()) : nullptr;
}

QLabel *textLabel(const QString &text, double px, int weight, QColor color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(px, weight));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

// A panel with corners of 6 on the scaffold background.
class ReportPanel : public QWidget {
public:
    explicit ReportPanel(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    }
};

// Back button and title of a pushed page.
QWidget *pageBar(QWidget *page, QLabel *&title) {
    // Hands the title label back through the reference, still empty, so the caller can keep it and
    // set the text itself.
    auto *bar = new QWidget(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 8, 16, 8);
    QPointer<QWidget> p(page);
    auto *back = new kit::CustomLeadingBackButton([p]() -> QCoro::Task<> {
        // This coroutine has no co_await, so the captured pointer is read while the closure still
        // exists. With a suspension before this line the capture could be gone, and the pointer
        // would have to be passed as a parameter, as layOut() does.
        if (p)
            if (kit::Navigator *n = kit::Navigator::of(p)) n->pop();
        co_return;
    });
    back->setParent(bar);
    back->setObjectName(QStringLiteral("AiBackButton"));
    row->addWidget(back);
    title = textLabel(QString(), 20, 600, kit::textColor(), bar);
    title->setWordWrap(false);
    row->addWidget(title, 1);
    return bar;
}

} // namespace ai_assistant_screens_local
using namespace ai_assistant_screens_local;

namespace ai_assistant_screens_local {

// A document that loads no resource: a picture the report names (on a server, on this computer)
// stays a placeholder.
class ResourceFreeDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// The report's Markdown as a document laid out at a width: made on a worker and handed to the loop,
// which only reads and paints it. It belongs to the release thread from the start: a report's
// document holds an object for every table and frame (thousands in a long one), and moving them
// all to another thread as the view lets it go held the loop for milliseconds.
std::unique_ptr<QTextDocument> layOutReport(const QString &markdown, const QFont &font, int width) {
    // Runs wholly on a worker, so it takes plain values and touches no widget. The order matters:
    // default font and margin before the Markdown, pictures stripped before the layout, and the
    // change of thread last.
    auto doc = std::make_unique<ResourceFreeDocument>();
    doc->setDefaultFont(font);
    doc->setDocumentMargin(4);
    doc->setMarkdown(markdown);
    // The layout falls back to reading a picture's name as a file of this computer when the
    // document gives it nothing: every picture loses its name, so it stays the placeholder.
    struct Picture {
        // Position and length count characters in the whole document. Changing a format adds or
        // removes no characters, so the places noted first stay right while earlier pictures are
        // rewritten.
        int position;
        int length;
        QTextImageFormat format;
    };
    // Pictures are gathered in one pass and changed in a second, because setting a format while
    // walking the fragments would alter the very structure the iterators stand on.
    QList<Picture> pictures;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.append({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
        }
    QTextCursor cursor(doc.get());
    for (Picture &picture : pictures) {
        picture.format.setName(QString());
        cursor.setPosition(picture.position);
        // Moving with KeepAnchor selects exactly the picture's characters. A picture at 120 with
        // length 1 gives the selection 120 to 121, and the new format reaches nothing around it.
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
    doc->setTextWidth(width);
    (void)doc->size(); // the whole layout, here: the loop starts no layout step of its own
    // A QObject can be pushed to another thread only from the one it lives in, which is this
    // worker, as the document was made here. It has to be the last step, since the worker must not
    // change the document afterwards.
    doc->moveToThread(async::releaseThread());
    return doc;
}

// A document let go off the loop: freeing the layout of a long text takes as long as making it. (It
// is on the release thread already: only its deletion is posted.)
void releaseDocument(std::unique_ptr<QTextDocument> doc) { async::deleteOnWorker(doc.release()); }

} // namespace ai_assistant_screens_local

// No layout starts here, because the width is not known yet. The first resize event starts it, and
// until the document arrives the view paints plain background.
ReportTextView::ReportTextView(QString markdown, std::function<void(const QString &)> openUrl, QWidget *parent)
    : QWidget(parent), _markdown(std::move(markdown)), _openUrl(std::move(openUrl)) {
    setObjectName(QStringLiteral("AiReportText"));
    // The view lies inside its panel's flat part and fills its own rectangle with the panel's
    // colour: its paint is its own, and never makes the window paint what lies beneath (the
    // task list under the settings dialog) again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, and the hand cursor over a
    // link would not appear on a plain hover.
    setMouseTracking(true);
    // layOut() passes this font to the worker and heightForWidth() measures with it, so it is set
    // before either can run.
    setFont(kit::kitFont(15));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ReportTextView::~ReportTextView() {
    *_alive = false;
    // The flag cleared just above tells a layout still running to drop its result; the document
    // already here is handed over for deletion rather than freed on the loop.
    releaseDocument(std::move(_doc));
}

// False as well while an older width's document is still shown and the new one is being made, so a
// document on screen does not by itself mean that the layout is up to date.
bool ReportTextView::isLaidOut() const { return _doc && _docWidth == width(); }

QString ReportTextView::plainText() const { return _doc ? _doc->toPlainText() : QString(); }

// The width asked for is ignored, since answering for it would need a layout on the loop. Before
// the first document the view claims the height of three text lines, and layOut() calls
// updateGeometry() when the real height is known.
int ReportTextView::heightForWidth(int) const {
    // The height of the layout there is; a new width's comes with its layout.
    if (_doc) return int(_doc->size().height()) + 8;
    return 3 * QFontMetrics(font()).lineSpacing();
}

QSize ReportTextView::sizeHint() const { return QSize(400, heightForWidth(400)); }

void ReportTextView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // A change of height alone keeps the document. This matters because a finished layout usually
    // changes the view's height, and that resize must not start the work again.
    if (width() != _docWidth) layOut();
}

void ReportTextView::layOut() {
    // A pending width of 0 or more means that a layout is running, and at most one runs at a time.
    // If 400 is being laid out and the view is resized to 500 and then 600, both calls return
    // here; when 400 is back, 600 is started and 500 is skipped.
    if (_pendingWidth >= 0 || width() <= 0) return; // the running layout starts the next when it is back
    _pendingWidth = width();
    // The lambda captures nothing and takes everything as parameters, because these are kept in
    // the coroutine's frame. Captures would vanish with the closure when layOut() returns, while
    // the coroutine is still waiting.
    auto run = [](QPointer<ReportTextView> self, std::shared_ptr<bool> alive, QString markdown, QFont font,
                  int width) -> QCoro::Task<> {
        // The job gets copies of the text, font and width, so it does not depend on the view,
        // which may be destroyed while the worker runs.
        auto job = async::onWorkerThread(
                [markdown = std::move(markdown), font, width]() { return layOutReport(markdown, font, width); });
        std::unique_ptr<QTextDocument> doc = co_await std::move(job);
        // The shared flag falls at the very start of the view's destructor, whereas the QPointer
        // is cleared later by the base classes. The flag outlives the view because the coroutine
        // shares its ownership.
        if (!*alive || !self) {
            releaseDocument(std::move(doc));
            co_return;
        }
        // The old document stays on screen until this exchange, so a resize shows the former
        // layout rather than an empty panel. The replaced one is deleted off the loop.
        releaseDocument(std::exchange(self->_doc, std::move(doc)));
        self->_docWidth = width;
        // Must be reset before the check for a changed width below: with a width still pending,
        // layOut() would return at once and the view would keep the stale layout.
        self->_pendingWidth = -1;
        self->updateGeometry();
        self->update();
        if (self->width() != width) self->layOut();
    };
    async::detach(run(QPointer<ReportTextView>(this), _alive, _markdown, font(), _pendingWidth),
                  QStringLiteral("AI report layout"));
}

void ReportTextView::paintEvent(QPaintEvent *e) {
    QPainter p(this);
    // An opaque widget must paint every pixel it is asked for, so the background is filled before
    // the test for a document.
    p.fillRect(e->rect(), kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    if (!_doc) return;
    QAbstractTextDocumentLayout::PaintContext context;
    // The clip in the context lets the layout skip blocks outside the exposed area, which keeps
    // scrolling through a long report cheap.
    context.clip = QRectF(e->rect());
    context.palette = palette();
    // The colour of text without a colour of its own comes from the palette at each paint, so a
    // new theme colour needs a repaint but no new layout.
    context.palette.setColor(QPalette::Text, kit::textColor());
    p.setClipRect(e->rect());
    _doc->documentLayout()->draw(&p, context);
}

// The document is drawn at the widget's origin without an offset, so widget coordinates serve as
// document coordinates. If paintEvent() ever shifts the text, this must shift the point too. Empty
// means no link or no document yet.
QString ReportTextView::anchorAt(const QPoint &point) const {
    return _doc ? _doc->documentLayout()->anchorAt(QPointF(point)) : QString();
}

// The single way from the view to openUrl. A refused link, or a missing callback, ends here
// without a message.
void ReportTextView::activateLink(const QUrl &url) {
    if (isAllowedReportLink(url) && _openUrl) _openUrl(url.toString());
}

void ReportTextView::mouseMoveEvent(QMouseEvent *e) {
    setCursor(anchorAt(e->pos()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(e);
}

void ReportTextView::mousePressEvent(QMouseEvent *e) {
    // Remembers the link under a left press; any other button clears it, so a later release has
    // nothing to match.
    _pressed = e->button() == Qt::LeftButton ? anchorAt(e->pos()) : QString();
    QWidget::mousePressEvent(e);
}

void ReportTextView::mouseReleaseEvent(QMouseEvent *e) {
    // The remembered link is taken and cleared in one step, so each press can open at most one
    // link. Pressing on one link and releasing on another, or on bare text, opens nothing.
    const QString pressed = std::exchange(_pressed, QString());
    if (e->button() == Qt::LeftButton && !pressed.isEmpty() && anchorAt(e->pos()) == pressed)
        activateLink(QUrl(pressed));
    QWidget::mouseReleaseEvent(e);
}

// ---- month rows -------------------------------------------------------------------------------

MonthItem::MonthItem(int month, bool generated, QWidget *parent)
    : QAbstractButton(parent), _month(month), _generated(generated) {
    // The name carries the zero-based month, so December is AiMonth11.
    setObjectName(QStringLiteral("AiMonth%1").arg(month));
    setText(monthName(month));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; without it the tint drawn from
    // underMouse() could linger.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(52);
}

void MonthItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), kit::withOpacity(kit::textColor(), 0.05));
    p.setPen(kit::textColor());
    p.setFont(kit::kitFont(16));
    // The text ends 12 before the icon. In a row 400 wide it runs from 16 to 352 and the icon from
    // 364 to 384, 16 short of the edge.
    p.drawText(QRect(16, 0, width() - 64, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF icon(width() - 16 - 20, (height() - 20) / 2.0, 20, 20);
    if (_generated)
        settings::paintSettingsIcon(p, icon, QStringLiteral("assets/icons/check_circle.svg"), QSize(20, 20),
                                    kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
    else
        settings::paintSettingsIcon(p, icon, QStringLiteral("assets/icons/chevron_right.svg"), QSize(20, 20),
                                    kit::role(AppColorRole::iconGrey500, kit::hintColor()));
}

// ---- the month list -------------------------------------------------------------------------------

AIAssistantScreen::AIAssistantScreen(AiAssistantDeps deps, bool isSection, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _isSection(isSection) {
    setObjectName(QStringLiteral("AIAssistantScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The first build comes before the subscription, so the screen has its content even when there
    // is no reports cubit.
    rebuild();
    if (_deps.reports)
        kit::rebuildOnState<AiReportsState>(*_deps.reports, this, [this](const AiReportsState &) { rebuild(); });
}

void AIAssistantScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The translated strings are copied into the widgets as they are built, so a new language
    // needs the whole content again.
    if (e->type() == QEvent::LanguageChange) rebuild();
}

// Replaces the whole content rather than changing rows in place, so pointers to rows are void
// after a change of state.
void AIAssistantScreen::rebuild() {
    if (_content) {
        layout()->removeWidget(_content);
        // Hidden at once and deleted later: a rebuild may be set off from a handler of one of
        // these widgets, which must live until that handler returns, yet must not show beside its
        // replacement.
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new settings::SettingsScreenFrame(kit::loc(QStringLiteral("ai_title")), _isSection, _content);
    outer->addWidget(frame);
    auto *panel = new ReportPanel(frame->bodyWidget());
    panel->setObjectName(QStringLiteral("ReportSection"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 12, 0, 4);
    column->setSpacing(0);
    auto *heading = textLabel(kit::loc(QStringLiteral("ai_select_period")), 16, 500,
                              kit::role(AppColorRole::reportSectionForeground, kit::textColor()), panel);
    heading->setContentsMargins(16, 0, 16, 8);
    column->addWidget(heading);
    // Works on a copy, so the loaded pointer below stays valid for the whole loop. Without a cubit
    // the state counts as initial, and the panel shows just its heading.
    const AiReportsState state = _deps.reports ? _deps.reports->state() : AiReportsState(AiReportsInitial{});
    if (std::holds_alternative<AiReportsLoading>(state)) {
        column->addWidget(new kit::RotatingDotsLoader(32, 6, {}, 3000, panel), 0, Qt::AlignHCenter);
    } else if (const auto *loaded = std::get_if<AiReportsLoaded>(&state)) {
        QPointer<AIAssistantScreen> self(this);
        // Latest month first. A divider precedes every row but the first, which gives 12 rows and
        // 11 lines.
        for (int month = 11; month >= 0; --month) {
            if (month < 11) {
                auto *line = new QWidget(panel);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: %1;")
                                            .arg(css(kit::role(AppColorRole::subtleDivider, kit::hintColor()))));
                column->addWidget(line);
            }
            // A month whose key is stored counts as generated, even with an empty text.
            auto *row = new MonthItem(month, loaded->generatedReports.contains(month), panel);
            connect(row, &QAbstractButton::clicked, this, [self, month] {
                if (self) self->tapMonth(month);
            });
            column->addWidget(row);
        }
    }
    frame->body()->addWidget(panel);
    frame->body()->addStretch(1);
    layout()->addWidget(_content);
}

QList<MonthItem *> AIAssistantScreen::months() const {
    // The search covers the current content alone, so rows of a replaced one that still await
    // deletion are left out. The sort by month gives the order seen on screen whatever order the
    // children are found in.
    QList<MonthItem *> rows = _content ? _content->findChildren<MonthItem *>() : QList<MonthItem *>();
    std::sort(rows.begin(), rows.end(), [](MonthItem *a, MonthItem *b) { return a->month() > b->month(); });
    return rows;
}

// Consent is read from the cubit at each tap, so once it is stored there the dialog is skipped. A
// state that is not loaded counts as no consent.
void AIAssistantScreen::tapMonth(int month) {
    const AiReportsLoaded *loaded = loadedOf(_deps.reports);
    if (loaded && loaded->isAcceptedAiConsent) {
        openMonth(month);
        return;
    }
    QPointer<AIAssistantScreen> self(this);
    AiReportsCubit *reports = _deps.reports;
    // Runs the action only when the user continues. The consent is stored even if the screen has
    // gone meanwhile, as just the screen is guarded by a QPointer; the cubit is held raw and must
    // outlive the dialog.
    showConsentDataProcessingDialog(this, [self, reports, month] {
        if (reports) reports->acceptAiConsentData();
        // The month opens on the next turn of the loop: the dialog's close and the page's build
        // are two short turns rather than one long one.
        if (self)
            QMetaObject::invokeMethod(
                    self.data(),
                    [self, month] {
                        // Checked again, because the screen can be destroyed between posting this
                        // call and its turn on the loop.
                        if (self) self->openMonth(month);
                    },
                    Qt::QueuedConnection);
    });
}

void AIAssistantScreen::openMonth(int month) {
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!nav || !_deps.service || !_deps.users) return;
    // A copy goes into the route's builder, which then does not depend on this screen. The check
    // above is what allows the builder to dereference the service and the user storage.
    AiAssistantDeps deps = _deps;
    nav->push(new kit::PageRoute(QStringLiteral("/ai_report_page"), [deps, month](QWidget *parent) -> QWidget * {
        // Each page gets a new cubit, so a request or an error of one month does not show up on
        // another month's page.
        return new AIReportPage(month, deps, std::make_unique<AiAssistantCubit>(*deps.service, *deps.users), parent);
    }));
}

// ---- the report page ---------------------------------------------------------------------------------

AIReportPage::AIReportPage(int month, AiAssistantDeps deps, std::unique_ptr<AiAssistantCubit> cubit, QWidget *parent)
    : QWidget(parent), _month(month), _deps(std::move(deps)), _cubit(std::move(cubit)) {
    setObjectName(QStringLiteral("AIReportPage"));
    // The page fills itself with the page colour through its palette, so the list beneath it does
    // not show through.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::pageBackground, kit::pageColor()));
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageBar(this, _title));
    _title->setText(title());
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent because setWidget() below takes ownership of it.
    auto *body = new QWidget();
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(16, 8, 16, 24);
    inner->setSpacing(16);
    _section = new ReportPanel(body);
    _section->setObjectName(QStringLiteral("AIReportSection"));
    _sectionColumn = new QVBoxLayout(_section);
    _sectionColumn->setContentsMargins(16, 16, 16, 16);
    inner->addWidget(_section);
    _buttonBox = new QWidget(body);
    auto *buttonRow = new QVBoxLayout(_buttonBox);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(_buttonBox);
    inner->addStretch(1);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turned on a fill in the default, light palette
    column->addWidget(scroll, 1);
    if (_cubit) {
        QPointer<AIReportPage> self(this);
        kit::reactToState<AiAssistantState>(*_cubit, this, [self](const AiAssistantState &s) {
            if (!self) return;
            if (std::holds_alternative<AiAssistantError>(s)) {
                kit::SnackbarErrorOptions o;
                o.subtitle = kit::loc(QStringLiteral("ai_error_subtitle"));
                o.longSnackbar = true; // the whole sentence, never cut short
                kit::CustomOverlaySnackbar::showError(self, kit::loc(QStringLiteral("ai_error_title")), o);
            } else if (const auto *g = std::get_if<AiAssistantGenerated>(&s)) {
                // Handed over before render() below, because the button's label is worked out from
                // the shared cubit and not from this page's own. An error also reaches render(),
                // which then falls back to the stored report or the placeholder.
                if (self->_deps.reports) self->_deps.reports->addGeneratedReport(self->_month, g->report);
            }
            self->render();
        });
    }
    if (_deps.reports)
        kit::rebuildOnState<AiReportsState>(*_deps.reports, this, [this](const AiReportsState &) { render(); });
    // Shows the state there already is, such as a report stored earlier, without waiting for a
    // change.
    render();
}

AIReportPage::~AIReportPage() {
    if (_cubit) {
        // Closing aborts a request in flight; its answer is neither shown nor stored.
        auto close = [](std::unique_ptr<AiAssistantCubit> c) -> QCoro::Task<> {
            // The cubit was moved into this coroutine's frame, so it stays alive until its close
            // has finished, although the page itself is already gone.
            auto job = c->close();
            co_await std::move(job);
        };
        async::detach(close(std::move(_cubit)), QStringLiteral("AI report close"));
    }
}

QString AIReportPage::title() const {
    return kit::loc(QStringLiteral("ai_title")) + QStringLiteral(": ") + monthName(_month);
}

// Asks for text, whereas the month list asks for a stored key. A month stored with an empty text
// is therefore ticked in the list but still offers to generate here.
QString AIReportPage::generateLabel() const {
    const AiReportsLoaded *loaded = loadedOf(_deps.reports);
    return kit::loc(loaded && loaded->hasText(_month) ? QStringLiteral("ai_recreate") : QStringLiteral("ai_generate"));
}

// The modes are 0 for the placeholder, 1 for loading and 2 for a report.
QString AIReportPage::shownReport() const { return _mode == 2 ? _shown : QString(); }
bool AIReportPage::showsPlaceholder() const { return _mode == 0; }
bool AIReportPage::showsLoading() const { return _mode == 1; }
// A view that render() has replaced remains a child until the loop deletes it. It was hidden
// first, so skipping hidden views finds the current one.
ReportTextView *AIReportPage::reportView() const {
    // (The view has no meta-object of its own: a search by its type would take any widget of the
    // section for one, a label of the loading state among them.)
    for (QWidget *w : _section->findChildren<QWidget *>())
        if (auto *v = dynamic_cast<ReportTextView *>(w); v && !v->isHidden()) return v;
    return nullptr;
}

void AIReportPage::render() {
    // The page's own cubit outranks the shared one: loading comes first, then a report just
    // generated, then a stored text, and the placeholder when none applies. Making a report again
    // thus hides the old one while it runs.
    const AiAssistantState state = _cubit ? _cubit->state() : AiAssistantState(AiAssistantInitial{});
    const AiReportsLoaded *loaded = loadedOf(_deps.reports);
    int mode = 0;
    QString text;
    if (std::holds_alternative<AiAssistantLoading>(state)) {
        mode = 1;
    } else if (const auto *g = std::get_if<AiAssistantGenerated>(&state)) {
        mode = 2;
        text = g->report;
    } else if (loaded && loaded->hasText(_month)) {
        mode = 2;
        text = loaded->generatedReports.value(_month);
    }
    // The section's content, built again only when it changed.
    if (mode != _mode || text != _shown || _sectionColumn->count() == 0) {
        // An unchanged report keeps its view, and with it the finished layout; an empty column
        // forces the first build whatever the mode. takeAt() gives up the layout item but not its
        // widget, so the two are disposed of separately, and spacing items have no widget.
        while (QLayoutItem *item = _sectionColumn->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        _mode = mode;
        _shown = text;
        if (mode == 1) {
            _sectionColumn->addWidget(
                    textLabel(kit::loc(QStringLiteral("ai_generation_time")), 16, 400, kit::textColor(), _section));
            _sectionColumn->addSpacing(36);
            _sectionColumn->addWidget(new kit::RotatingDotsLoader(42, 8, {}, 3000, _section), 0, Qt::AlignHCenter);
            _sectionColumn->addSpacing(10);
            _sectionColumn->addWidget(
                    new kit::LoadingText(kit::loc(QStringLiteral("ai_loading_data")), kit::kitFont(14), _section), 0,
                    Qt::AlignHCenter);
        } else if (mode == 2) {
            _sectionColumn->addWidget(new ReportTextView(text, _deps.openUrl, _section));
        } else {
            auto *placeholder = textLabel(kit::loc(QStringLiteral("ai_placeholder")), 15, 400,
                                          kit::role(AppColorRole::textGrey500, kit::hintColor()), _section);
            placeholder->setObjectName(QStringLiteral("AiReportPlaceholder"));
            _sectionColumn->addWidget(placeholder);
        }
    }
    // The button, left out while the report is generated.
    if (_button) {
        // The button is made anew on every render, as its label may change while the section does
        // not. It is deleted later because its own click starts fetchReport(), and a state emitted
        // at once would lead back here with that click still on the stack.
        _button->hide();
        _button->deleteLater();
    }
    // Stays null during loading, so there is no button with which to start a second request.
    _button = nullptr;
    if (mode != 1) {
        QPointer<AIReportPage> self(this);
        _button = kit::CustomButton::standart(
                kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()),
                [self] {
                    if (!self || !self->_cubit) return;
                    // The task's own result is not looked at: the report or the error arrives
                    // through the cubit's state.
                    auto job = self->_cubit->fetchReport(self->_month);
                    async::detach(std::move(job), QStringLiteral("AI report"));
                },
                generateLabel(), kit::role(AppColorRole::onAccent, Qt::white), 6,
                QStringLiteral("assets/icons/rocket.svg"), false, _buttonBox);
        _button->setObjectName(QStringLiteral("AiGenerateButton"));
        _buttonBox->layout()->addWidget(_button);
    }
}

// ---- consent ---------------------------------------------------------------------------------------------

namespace ai_assistant_screens_local {

// A box of 20 x 20 and, 10 to its right, the text; the whole row toggles.
class CheckItem : public QAbstractButton {
public:
    CheckItem(QLabel *text, std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent), _text(text) {
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        auto *row = new QHBoxLayout(this);
        // The left margin of 30 is the painted box of 20 and the gap of 10, so the label does not
        // cover the box.
        row->setContentsMargins(30, 0, 0, 0);
        text->setParent(this);
        row->addWidget(text, 1);
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    }
    void setTicked(bool t) {
        // Two flags are set together: paintEvent() draws from the first, while the button's
        // checked state is what Qt and accessibility tools see. A click flips the checked state
        // before the handler runs, and the dialog's refresh() then sets both from its own value.
        _ticked = t;
        setChecked(t);
        update();
    }
    bool ticked() const { return _ticked; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel centres the one-pixel outline on whole pixels: from 0.5 with a width of
        // 19, the stroke covers 0 to 20 across and 2 to 22 down.
        const QRectF box(0.5, 2.5, 19, 19);
        if (_ticked) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()));
            p.drawRoundedRect(box, 2, 2);
            settings::paintSettingsIcon(p, box, QStringLiteral("assets/icons/check.svg"), QSize(14, 14),
                                        kit::role(AppColorRole::onAccent, Qt::white));
        } else {
            p.setPen(QPen(kit::role(AppColorRole::controlOutline, kit::hintColor()), 1));
            p.setBrush(kit::role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
            p.drawRoundedRect(box, 2, 2);
        }
    }

private:
    QLabel *_text;
    bool _ticked = false;
};

} // namespace ai_assistant_screens_local
using namespace ai_assistant_screens_local;

ConsentDataProcessingDialog::ConsentDataProcessingDialog(std::function<void()> accept, QWidget *parent)
    : QWidget(parent), _accept(std::move(accept)) {
    setObjectName(QStringLiteral("ConsentDataProcessingDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout();
    head->addWidget(textLabel(kit::loc(QStringLiteral("consent_title")), 18, 600, kit::textColor(), this), 1);
    auto *close = new kit::IconButton(QStringLiteral("assets/icons/close.svg"), 32, QSize(32, 32), this);
    close->setObjectName(QStringLiteral("ConsentClose"));
    close->setAccessibleName(kit::loc(QStringLiteral("kit_close")));
    close->setTintRole(AppColorRole::iconGrey500);
    close->setCursor(Qt::PointingHandCursor);
    // Closing here does not call the accept action, so declining stores nothing.
    connect(close, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    _close = close;
    column->addLayout(head);
    column->addWidget(textLabel(kit::loc(QStringLiteral("consent_text")), 15, 400, kit::textColor(), this));
    const QString orange = css(kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()));
    // Address and label are escaped because they go into rich text, where a quote or an ampersand
    // would break the tag. The colour is captured by reference, so this helper must not outlive
    // the constructor.
    auto link = [&orange](const QString &href, const char *key) {
        return QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                .arg(href.toHtmlEscaped(), orange, kit::loc(QString::fromLatin1(key)).toHtmlEscaped());
    };
    const QString language = kit::language();
    auto *personalText = textLabel(QString(), 15, 400, kit::textColor(), this);
    personalText->setTextFormat(Qt::RichText);
    personalText->setText(kit::loc(QStringLiteral("consent_personal")).toHtmlEscaped() + QLatin1Char(' ') +
                          link(getPrivacyPolicyUrl(language), "consent_privacy") + QLatin1Char(' ') +
                          kit::loc(QStringLiteral("consent_and")).toHtmlEscaped() + QLatin1Char(' ') +
                          link(getTermsOfUseUrl(language), "consent_terms") + QLatin1Char('.'));
    personalText->setObjectName(QStringLiteral("ConsentPersonalText"));
    // Links are reported through linkActivated instead of being opened by the label, so they go
    // through the app's own launcher.
    personalText->setOpenExternalLinks(false);
    connect(personalText, &QLabel::linkActivated, this, [this](const QString &url) { kit::baseLaunchUrl(this, url); });
    auto *personal = new CheckItem(
            personalText, [this] { toggleConsentPersonal(); }, this);
    personal->setObjectName(QStringLiteral("ConsentPersonal"));
    _personalItem = personal;
    column->addWidget(personal);
    auto *impersonal = new CheckItem(
            textLabel(kit::loc(QStringLiteral("consent_impersonal")), 15, 400, kit::textColor(), this),
            [this] { toggleConsentImpersonal(); }, this);
    impersonal->setObjectName(QStringLiteral("ConsentImpersonal"));
    _impersonalItem = impersonal;
    column->addWidget(impersonal);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    auto *cont = new kit::PlainTextButton(kit::loc(QStringLiteral("consent_continue")), std::nullopt, this);
    cont->setObjectName(QStringLiteral("ConsentContinue"));
    connect(cont, &QAbstractButton::clicked, this, [this] {
        // Repeats the condition that enables the button, so the action depends on both boxes and
        // not on the button's look.
        if (!_personal || !_impersonal) return;
        // The dialog goes first, so a page the action opens is not beneath it.
        const std::function<void()> accept = _accept;
        // The action was copied to the stack first because closing may destroy the dialog and its
        // members. Nothing of the dialog may be used after this call.
        kit::closeRoute(this);
        if (accept) accept();
    });
    _continue = cont;
    actions->addWidget(cont);
    column->addLayout(actions);
    // Both consents start unticked, so this first call leaves the button disabled and grey.
    refresh();
}

void ConsentDataProcessingDialog::toggleConsentPersonal() {
    _personal = !_personal;
    refresh();
}
void ConsentDataProcessingDialog::toggleConsentImpersonal() {
    _impersonal = !_impersonal;
    refresh();
}

// The dialog's own card: corners of 8 on the surface colour.
void ConsentDataProcessingDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
}

// The one place that carries the two flags over to the widgets; whatever changes a flag must call
// it. The casts rely on the constructor having stored exactly these types, so another kind of
// widget there means changing them here as well.
void ConsentDataProcessingDialog::refresh() {
    static_cast<CheckItem *>(_personalItem)->setTicked(_personal);
    static_cast<CheckItem *>(_impersonalItem)->setTicked(_impersonal);
    const bool both = _personal && _impersonal;
    _continue->setEnabled(both);
    _continue->setCursor(both ? Qt::PointingHandCursor : Qt::ArrowCursor);
    static_cast<kit::PlainTextButton *>(_continue)->setColorRole(both ? AppColorRole::textPrimaryOrange500
                                                                      : AppColorRole::textGrey500);
}

void showConsentDataProcessingDialog(QWidget *context, std::function<void()> accept) {
    // The result is dropped: the caller learns of consent through the accept action alone, and
    // hears nothing when the dialog is dismissed.
    auto shown = kit::showPlatformAlertDialog(context, [accept](QWidget *parent, double width) -> QWidget * {
        auto *d = new ConsentDataProcessingDialog(accept, parent);
        d->setFixedWidth(int(width));
        return d;
    });
    Q_UNUSED(shown);
}

} // namespace vel::ai_assistant
