/*
 * Shows the organisation's employees: a side panel that picks a department and a body that shows
 * one of loader, error, list or empty note. The organisation holder is the source of the data:
 * each state it reports runs through onState, which renews the copied departments and rebuilds
 * panel and list. Changes go back to it as events, and the page redraws when the next state
 * arrives. Filter and search text live in a view state that may belong to the caller and outlast
 * the page. The functions at the end create the holders, start their loading and assemble the env.
 */
#include "screens/employees/desktop_employees_screen.h"

#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "data/services/achievment_service/achievment_service.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/employees/add_employee_bloc.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "domain/models/elements/task_element.h"
#include "screens/employees/department_dialogs.h"
#include "screens/employees/employee_invitation.h"
#include "screens/employees/employee_profile_dialog.h"
#include "screens/employees/employees_widgets.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

namespace vel::employees {

namespace {

// One employee of the list: avatar, name over e-mail, the role label; rounded ends of the card.
class EmployeeListRow : public QAbstractButton {
public:
    // The row is one button: the avatar and the labels on it ignore the mouse, so a click or hover
    // anywhere on it counts for the row itself.
    EmployeeListRow(const EmployeesEnv &env, const Employee &e, const std::optional<QString> &ownerEmail, bool first,
                    bool last, QWidget *parent)
        : QAbstractButton(parent), _first(first), _last(last) {
        setObjectName(QStringLiteral("EmployeeListRow"));
        setProperty("email", e.email);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(e.name);
        auto *row = new QHBoxLayout(this);
        // The first and last rows take the card's own padding of 12 into their margins, so their
        // hover tint reaches the card's edge. A middle row has 10 above and below, a lone row 22
        // on both sides.
        row->setContentsMargins(22, first ? 12 + 10 : 10, 16, last ? 12 + 10 : 10);
        row->setSpacing(12);
        QWidget *avatar = makeEmployeeAvatar(env, e.uid.value_or(QString()), e.name, 22, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto *name = textLabel(e.name, 16, 500, AppColorRole::foregroundText, this, "EmployeeName");
        auto *mail = textLabel(e.email, 14, 400, AppColorRole::secondaryText, this, "EmployeeEmail");
        for (auto *l : {name, mail}) {
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The ignored width hint lets a long name or e-mail be cut short instead of widening
            // the row and pushing the role label out; 40 px are kept in any case.
            l->setMinimumWidth(40);
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(l);
        }
        row->addLayout(texts, 1);
        // An ordinary user gets no label, so a role is shown just for those who have a special
        // one.
        const SettingRoleType role = roleOf(e, ownerEmail);
        if (role != SettingRoleType::user) {
            auto *label = textLabel(roleName(role), 12, 400, AppColorRole::textPrimaryOrange500, this, "EmployeeRole");
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(label);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            const QRectF r(rect());
            // Only the card's outer corners are round: the inner ends of the row are square.
            QPainterPath shape;
            // The shape is a rounded rectangle with a square half laid over each inner end. With
            // the default odd-even rule the overlap would be left unpainted; the winding rule
            // fills the union. The first of several rows thus keeps round corners on top and gets
            // square ones below.
            shape.setFillRule(Qt::WindingFill);
            shape.addRoundedRect(r, 12, 12);
            if (!_first) shape.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
            if (!_last) shape.addRect(r.adjusted(0, r.height() / 2, 0, 0));
            p.fillPath(shape, kit::withOpacity(kit::textColor(), 0.05));
        }
        if (!_last) {
            // The last row draws no line, since the card's edge follows it. The line starts at 56,
            // so it leaves the part under the avatar free.
            p.setPen(QPen(kit::role(AppColorRole::employeeDivider, kit::withOpacity(kit::textColor(), 0.12)), 0.5));
            p.drawLine(QPointF(56, height() - 0.5), QPointF(width(), height() - 0.5));
        }
    }

private:
    bool _first, _last;
};

// The list's card on the surface colour.
class EmployeesListCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    }
};

// The invitations holder is shared by the employees envs that are alive at the same time. Being
// weak, this reference does not keep it: when the last env lets go it is destroyed, and
// employeesEnvWith makes a new one.
std::weak_ptr<AddEmployeeBloc> &sharedInvitations() {
    static std::weak_ptr<AddEmployeeBloc> w;
    return w;
}

} // namespace

// ---- panel rows -----------------------------------------------------------------------------

DesktopEmployeeDepartmentItem::DesktopEmployeeDepartmentItem(const QString &label, bool selected, bool withMore,
                                                             QWidget *parent)
    : QAbstractButton(parent), _selected(selected) {
    setText(label);
    setObjectName(QStringLiteral("DepartmentItem"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setFont(kit::kitFont(14, selected ? 500 : 400));
    setAccessibleName(label);
    // The checked state mirrors _selected. A click on the selected row unchecks it, the toggled
    // handler below sets it back, and the second toggled signal finds nothing more to change. An
    // unselected row springs back in the same way; a row becomes selected by being built anew in
    // rebuildPanel.
    setCheckable(true);
    setChecked(selected);
    // Without the menu the row has neither button nor layout, and _more stays null, which
    // refreshMore and paintEvent both test.
    if (withMore) {
        _more = iconButton(QStringLiteral("assets/icons/more.svg"), 24, 24, this, "DepartmentMore", txt("emp_more"));
        connect(_more, &QAbstractButton::clicked, this, &DesktopEmployeeDepartmentItem::moreRequested);
        // Its place stays reserved while hidden.
        QSizePolicy sp = _more->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        _more->setSizePolicy(sp);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 10, 0);
        row->addStretch(1);
        row->addWidget(_more);
    }
    // A click never unchecks the selected row.
    connect(this, &QAbstractButton::toggled, this, [this] { setChecked(_selected); });
    refreshMore();
}

// While its menu is open the row keeps its button on show, even with the cursor and the focus
// elsewhere; the screen has to call this again when the menu closes.
void DesktopEmployeeDepartmentItem::setMenuOpen(bool open) {
    _menuOpen = open;
    refreshMore();
}

// Has to run after each change of hover, focus or menu state, since nothing else updates the
// button.
void DesktopEmployeeDepartmentItem::refreshMore() {
    if (!_more) return;
    // The button's own focus counts too, so that it does not vanish when the keyboard moves on
    // from the row to the button.
    _more->setVisible(_hovered || hasFocus() || _more->hasFocus() || _menuOpen);
    // The cast is unchecked and relies on iconButton returning a kit::IconButton.
    static_cast<kit::IconButton *>(_more)->setTintRole(_menuOpen ? AppColorRole::iconPrimaryOrange500
                                                                 : AppColorRole::iconGrey500);
}

// The flag is set before the refresh, which reads it.
void DesktopEmployeeDepartmentItem::enterEvent(QEnterEvent *e) {
    _hovered = true;
    refreshMore();
    QAbstractButton::enterEvent(e);
}
void DesktopEmployeeDepartmentItem::leaveEvent(QEvent *e) {
    _hovered = false;
    refreshMore();
    QAbstractButton::leaveEvent(e);
}
void DesktopEmployeeDepartmentItem::focusInEvent(QFocusEvent *e) {
    refreshMore();
    QAbstractButton::focusInEvent(e);
}
void DesktopEmployeeDepartmentItem::focusOutEvent(QFocusEvent *e) {
    refreshMore();
    QAbstractButton::focusOutEvent(e);
}

void DesktopEmployeeDepartmentItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    if (_selected)
        p.fillPath(path, kit::role(AppColorRole::macNavigationSelection, kit::withOpacity(kit::primaryColor(), 0.12)));
    else if (_hovered) p.fillPath(path, kit::withOpacity(kit::textColor(), 0.04));
    p.setFont(font());
    p.setPen(kit::role(AppColorRole::foregroundText, kit::textColor()));
    // The room on the right is the button's margin, its size and a gap: 10 + 24 + 8 = 42. In a row
    // 200 wide the name gets 200 - 12 - 42 = 146, whether or not the button is showing, so the
    // text does not jump on hover.
    const int right = _more ? 10 + 24 + 8 : 12;
    const QRect text(12, 0, width() - 12 - right, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
}

// ---- the page -------------------------------------------------------------------------------

DesktopEmployeesScreen::DesktopEmployeesScreen(EmployeesEnv env, DesktopEmployeesViewState *viewState, bool isSection,
                                               QWidget *parent)
    : QWidget(parent), _env(std::move(env)), _view(viewState ? viewState : &_ownView), _isSection(isSection),
      _departments(new QList<UserGroup>()), _menu(new kit::GlassMenuOverlayController(this)) {
    // A view state passed in is not owned and must outlive the page, because searching and
    // selecting write to it; without one the page uses its own, which ends with it.
    setObjectName(QStringLiteral("DesktopEmployeesScreen"));
    // These roles decide once, at construction, whether the two add buttons exist. The menus of
    // the department rows are decided in rebuildPanel, which reads the roles afresh. With no user
    // store the default roles apply.
    const SignedInRoles roles = _env.users ? SignedInRoles::read(*_env.users) : SignedInRoles{};
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The panel.
    auto *panelBody = new QWidget;
    panelBody->setObjectName(QStringLiteral("EmployeesPanel"));
    panelBody->setAutoFillBackground(true);
    QPalette pal = panelBody->palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    panelBody->setPalette(pal);
    auto *panelScroll = new QScrollArea;
    panelScroll->setFrameShape(QFrame::NoFrame);
    panelScroll->setWidgetResizable(true);
    panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    panelScroll->viewport()->setAutoFillBackground(false);
    auto *panelInner = new QWidget;
    panelInner->setAutoFillBackground(false);
    auto *panelColumn = new QVBoxLayout(panelInner);
    panelColumn->setContentsMargins(12, 20, 12, 20);
    panelColumn->setSpacing(4);
    auto *title = new QHBoxLayout();
    title->setContentsMargins(12, 0, 10, 0);
    auto *titleLabel =
            textLabel(txt("emp_departments"), 14, 600, AppColorRole::textGrey500, panelInner, "DepartmentsTitle");
    titleLabel->setFixedHeight(24);
    title->addWidget(titleLabel, 1);
    if (roles.isAdmin) {
        _addDepartment = iconButton(QStringLiteral("assets/icons/add.svg"), 24, 24, panelInner, "AddDepartmentButton",
                                    txt("emp_add_department"));
        connect(_addDepartment, &QAbstractButton::clicked, this, [this] {
            // The dialog's callback may be called after the page is gone, so it holds a guarded
            // pointer and tests it before reaching for the holder.
            QPointer<DesktopEmployeesScreen> self(this);
            showDepartmentNameDialog(this, std::nullopt, txt("emp_add_department"), [self](QString name) {
                if (self && self->_env.bloc) self->_env.bloc->add(AddDepartmentEvent{name});
            });
        });
        title->addWidget(_addDepartment);
    }
    panelColumn->addLayout(title);
    // This inner column is emptied and refilled by rebuildPanel; the title above it and the
    // stretch below stay, which keeps the rows at the top.
    _panelRows = new QVBoxLayout();
    _panelRows->setSpacing(4);
    panelColumn->addLayout(_panelRows);
    panelColumn->addStretch(1);
    panelScroll->setWidget(panelInner);
    panelInner->setAutoFillBackground(false); // setWidget turned it on: the panel's colour shows through
    auto *panelBodyLayout = new QVBoxLayout(panelBody);
    panelBodyLayout->setContentsMargins(0, 0, 0, 0);
    panelBodyLayout->addWidget(panelScroll);
    panelBody->setAttribute(Qt::WA_StyledBackground);
    panelBody->setStyleSheet(
            QStringLiteral("#EmployeesPanel { background: %1; border-right: 1px solid %2; }")
                    .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(QColor::HexArgb),
                         kit::role(AppColorRole::panelDivider, kit::withOpacity(kit::textColor(), 0.1))
                                 .name(QColor::HexArgb)));
    auto *collapsible = new shell::DesktopCollapsibleSidebar(panelBody, isSection ? 200 : 320, this);
    collapsible->setObjectName(QStringLiteral("EmployeesSidePanel"));
    _panel = collapsible;
    row->addWidget(collapsible);

    // The body.
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("EmployeesBody"));
    body->setAutoFillBackground(true);
    QPalette bodyPal = body->palette();
    bodyPal.setColor(QPalette::Window, kit::pageColor());
    body->setPalette(bodyPal);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(24, 0, 24, 0);
    header->setSpacing(8);
    if (!isSection) {
        auto *toggle = new shell::DesktopSidebarToggleButton(body);
        toggle->setObjectName(QStringLiteral("EmployeesSidebarToggle"));
        // Panel and toggle each keep their own collapsed flag, so both are set here, as
        // resizeEvent does too.
        connect(toggle, &QAbstractButton::clicked, this, [collapsible, toggle] {
            const bool c = !collapsible->isCollapsed();
            collapsible->setCollapsed(c);
            toggle->setCollapsed(c);
        });
        _toggle = toggle;
        header->addWidget(toggle);
    }
    header->addWidget(textLabel(txt("emp_employees"), 20, 600, AppColorRole::foregroundText, body, "EmployeesTitle"),
                      1);
    auto *headerBox = new QWidget(body);
    headerBox->setFixedHeight(isSection ? 72 : 80);
    headerBox->setLayout(header);
    column->addWidget(headerBox);

    auto *toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(24, 0, 24, 0);
    toolbar->setSpacing(12);
    // The search input makes its trailing button through this builder, which stores it in
    // _searchClear by way of the member's address. The builder has to have run before the code
    // further down uses the button.
    QAbstractButton **clearOut = &_searchClear;
    kit::BaseSearchInput::SearchOptions so;
    so.hintText = txt("emp_search");
    so.prefixIcon = QStringLiteral("assets/icons/mac_employee_search.svg");
    so.trailing = [clearOut](QWidget *parent) -> QWidget * {
        auto *b = iconButton(QStringLiteral("assets/icons/mac_search_clear.svg"), 24, 20, parent,
                             "EmployeesSearchClear", txt("emp_clear_search"));
        *clearOut = b;
        return b;
    };
    auto *search = new kit::BaseSearchInput(so, body);
    search->setObjectName(QStringLiteral("EmployeesSearch"));
    search->setMaximumWidth(520);
    // The magnifier in the icon grey of the look in force, so it shows on the dark fill as well.
    if (auto *magnifier = search->findChild<kit::SvgIcon *>()) magnifier->setTintRole(AppColorRole::iconGrey500);
    _search = search->lineEdit();
    _search->setObjectName(QStringLiteral("EmployeesSearchField"));
    toolbar->addWidget(search, 1);
    toolbar->addStretch(0);
    if (roles.isAdmin) {
        auto *add = new EmployeesButton(txt("emp_add_employee"), AppColorRole::backgroundPrimaryOrange500,
                                        AppColorRole::textWhite, body, "AddEmployeeButton");
        add->setIconAsset(QStringLiteral("assets/icons/mac_employee_add.svg"));
        add->setFixedHeight(40);
        // The hint is read once the icon is set. As a minimum it stops the stretching search field
        // from squeezing the button's text.
        add->setMinimumWidth(add->sizeHint().width());
        connect(add, &QAbstractButton::clicked, this, [this] { showDesktopEmployeeInvitation(this, _env); });
        _addEmployee = add;
        toolbar->addWidget(add);
    }
    column->addLayout(toolbar);

    auto *areaBox = new QWidget(body);
    // rebuildList chooses which of the four pages is on top. The loader is added first, so it
    // shows until a state has been handled.
    _area = new QStackedLayout(areaBox);
    _loading = new QWidget(areaBox);
    {
        auto *l = new QVBoxLayout(_loading);
        auto *spinner = new kit::RotatingDotsLoader(28, 4, kit::primaryColor(), 1200, _loading);
        spinner->setAccessibleName(txt("emp_loading"));
        l->addWidget(spinner, 0, Qt::AlignCenter);
    }
    _error = new QWidget(areaBox);
    {
        auto *l = new QVBoxLayout(_error);
        l->addStretch(1);
        auto *t =
                textLabel(txt("emp_load_failed"), 16, 500, AppColorRole::foregroundText, _error, "EmployeesLoadError");
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
        auto *retry = new EmployeesButton(txt("emp_retry"), std::nullopt, AppColorRole::textPrimaryOrange500, _error,
                                          "EmployeesRetry");
        connect(retry, &QAbstractButton::clicked, this, [this] {
            if (_env.bloc) _env.bloc->add(LoadAllEmployeesFromDbEvent{});
        });
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch(1);
    }
    _scroll = new QScrollArea(areaBox);
    _scroll->setObjectName(QStringLiteral("EmployeesScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // A bar that is always there keeps the rows at the same width whether or not they overflow.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _empty = textLabel(QString(), 16, 400, AppColorRole::textGrey500, areaBox, "EmployeesEmpty");
    _empty->setAlignment(Qt::AlignCenter);
    _area->addWidget(_loading);
    _area->addWidget(_error);
    _area->addWidget(_scroll);
    _area->addWidget(_empty);
    column->addWidget(areaBox, 1);
    row->addWidget(body, 1);

    // The remembered text goes in before textChanged is connected, so restoring it does not count
    // as typing and sends no search.
    _search->setText(_view->searchText);
    _searchClear->setVisible(!_search->text().isEmpty());
    connect(_searchClear, &QAbstractButton::clicked, _search, &QLineEdit::clear);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &t) { setSearch(t); });

    if (_env.bloc) {
        // The callbacks look at a guarded pointer, so one that is called late finds the page gone
        // and does nothing. Without a holder nothing is subscribed.
        QPointer<DesktopEmployeesScreen> self(this);
        kit::rebuildOnState<EmployeesSettingsState>(*_env.bloc, this, [self](const EmployeesSettingsState &) {
            if (self) self->onState();
        });
        // After the first frame the holder learns the remembered search once more.
        kit::addPostFrameCallback(this, [self] {
            if (self && self->_env.bloc) self->_env.bloc->add(SearchEmployeesEvent{self->_search->text().trimmed()});
        });
    }
    if (_env.invitations && _env.bloc) {
        // The weak reference keeps this subscription from prolonging the holder's life. The
        // invitations holder is shared, so an invitation that succeeds from another page reloads
        // this page's list as well.
        std::weak_ptr<EmployeesSettingsBloc> weak = _env.bloc;
        kit::reactToState<AddEmployeeState>(*_env.invitations, this, [weak](const AddEmployeeState &s) {
            if (auto b = weak.lock(); b && std::holds_alternative<SuccessAddEmployeeState>(s))
                b->add(LoadAllEmployeesFromDbEvent{});
        });
    }
}

DesktopEmployeesScreen::~DesktopEmployeesScreen() {
    // The menu is disposed of first, while the rows and the id that its callbacks touch still
    // exist; as a child object it would otherwise go after the members.
    _menu->dispose();
    // The list was allocated in the constructor and belongs to the page.
    delete _departments;
}

// Gives the rows in the order shown: the two fixed ones, then the departments.
QList<DesktopEmployeeDepartmentItem *> DesktopEmployeesScreen::panelRows() const {
    QList<DesktopEmployeeDepartmentItem *> out;
    for (int i = 0; i < _panelRows->count(); ++i)
        if (auto *w = qobject_cast<DesktopEmployeeDepartmentItem *>(_panelRows->itemAt(i)->widget())) out << w;
    return out;
}

QList<QAbstractButton *> DesktopEmployeesScreen::employeeRows() const {
    QList<QAbstractButton *> out;
    // The card of an earlier list may still exist while the loader, the error or the empty note is
    // on top; those rows do not count.
    if (!_card || _area->currentWidget() != _scroll) return out;
    for (auto *c :
         _card->findChildren<QAbstractButton *>(QStringLiteral("EmployeeListRow"), Qt::FindDirectChildrenOnly))
        out << c;
    // Ordered by their place on the card and not by the order in which the search found them.
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return out;
}

void DesktopEmployeesScreen::setSearch(const QString &typed) {
    // The view state keeps the text exactly as typed, so the field can be restored with its
    // blanks, while the holder gets it trimmed. With "ann " typed, "ann " is remembered and "ann"
    // is searched.
    _view->searchText = typed;
    _searchClear->setVisible(!typed.isEmpty());
    if (_env.bloc) _env.bloc->add(SearchEmployeesEvent{typed.trimmed()});
}

// The filter is a matter of the view alone: no event is sent, and both parts are redrawn from the
// state at hand.
void DesktopEmployeesScreen::select(DesktopEmployeesFilter filter, std::optional<QString> uid) {
    _view->select(filter, std::move(uid));
    rebuildPanel();
    rebuildList();
}

void DesktopEmployeesScreen::onState() {
    // The holder is used without a test because this method is called from its own subscription.
    const EmployeesSettingsState &s = _env.bloc->state();
    if (const auto *l = std::get_if<LoadedEmployeesSettingsState>(&s)) {
        *_departments = l->departments;
        QStringList uids;
        for (const auto &d : l->departments) uids << d.uid;
        // The view state learns which departments still exist before the rebuilds below read its
        // filter. In the loading and error states this is skipped, so the copied departments and
        // the choice stay as they were.
        _view->reconcileDepartments(uids);
        // A reload never drops the search the field shows.
        if (l->searchText != _search->text().trimmed()) {
            // This runs inside the holder's own notification, so the event is sent on the next
            // turn of the event loop. The field is read again then, so further typing in between
            // is not lost; once the holder's text matches the field, nothing more is sent.
            QPointer<DesktopEmployeesScreen> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->_env.bloc)
                    self->_env.bloc->add(SearchEmployeesEvent{self->_search->text().trimmed()});
            });
        }
    }
    rebuildPanel();
    rebuildList();
}

void DesktopEmployeesScreen::rebuildPanel() {
    const bool admin = _env.users && SignedInRoles::read(*_env.users).isAdmin;
    // The focus has to be noted before the rows are hidden, since hiding a focused row moves the
    // focus away.
    QWidget *focused = focusWidget();
    const bool hadFocus = focused && _panel->isAncestorOf(focused);
    // takeAt hands over the layout item, which is deleted here, but not the widget. The widget
    // goes later because this can run inside the click of that very row; hiding it at once keeps
    // old and new rows from showing together.
    while (QLayoutItem *item = _panelRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Emptied along with the rows, so that a lookup by id finds the new rows alone.
    _departmentRows.clear();
    QWidget *host = _panelRows->parentWidget();
    auto add = [&](const QString &label, bool selected, bool more, std::function<void()> onTap) {
        // The rows are created with the panel's inner widget as parent, and it owns them until
        // they are replaced.
        auto *item = new DesktopEmployeeDepartmentItem(label, selected, more, host);
        connect(item, &QAbstractButton::clicked, this, [onTap] { onTap(); });
        _panelRows->addWidget(item);
        return item;
    };
    add(txt("emp_all_employees"), _view->filter == DesktopEmployeesFilter::all, false, [this] {
        select(DesktopEmployeesFilter::all);
    })->setObjectName(QStringLiteral("AllEmployeesItem"));
    add(txt("emp_no_department"), _view->filter == DesktopEmployeesFilter::withoutDepartment, false, [this] {
        select(DesktopEmployeesFilter::withoutDepartment);
    })->setObjectName(QStringLiteral("NoDepartmentItem"));
    for (const auto &d : *_departments) {
        const QString uid = d.uid;
        const bool selected = _view->filter == DesktopEmployeesFilter::department && _view->uid == uid;
        auto *item = add(d.name, selected, admin, [this, uid] { select(DesktopEmployeesFilter::department, uid); });
        item->setProperty("uid", uid);
        // The rows may be replaced while a menu is open; the new row for the same department takes
        // over the open look, so its button stays on show.
        item->setMenuOpen(_menu->isOpen() && _menuUid == uid);
        // The handler keeps the id and not the row, since openDepartmentMenu looks up whichever
        // row stands for it at that moment.
        connect(item, &DesktopEmployeeDepartmentItem::moreRequested, this, [this, uid] { openDepartmentMenu(uid); });
        _departmentRows.emplace_back(uid, item);
    }
    // The row that had the focus no longer exists, so the selected row gets it and the keyboard
    // can go on from the panel. If the focus was elsewhere, it is left there.
    if (hadFocus) {
        const auto rows = panelRows();
        for (auto *r : rows)
            if (r->selected()) r->setFocus();
    }
}

void DesktopEmployeesScreen::rebuildList() {
    const EmployeesSettingsState &s = _env.bloc ? _env.bloc->state() : EmployeesSettingsState{};
    // The list built last stays in the scroll area while the loader or the error is on top; it is
    // replaced when there are rows to show again.
    if (std::holds_alternative<InitialEmployeesSettingsState>(s)) return _area->setCurrentWidget(_loading);
    if (std::holds_alternative<ErrorEmployeesSettingsState>(s)) return _area->setCurrentWidget(_error);
    // std::get throws on a state of another kind, so a new state needs a branch of its own above
    // this line.
    const auto &l = std::get<LoadedEmployeesSettingsState>(s);
    // While the field has text the department filter is set aside, and the rows come from all
    // groups the holder delivers. The chosen filter is kept and applies again once the field is
    // empty.
    const bool searching = !_search->text().trimmed().isEmpty();
    QList<Employee> rows;
    for (const auto &g : l.groups) {
        // Without a search a group passes as a whole: all of them, the ones without a department,
        // or the one whose id was chosen.
        bool keep = true;
        if (!searching) {
            switch (_view->filter) {
            case DesktopEmployeesFilter::all: break;
            case DesktopEmployeesFilter::withoutDepartment: keep = !g.department; break;
            case DesktopEmployeesFilter::department: keep = g.department && _view->uid == g.department->uid; break;
            }
        }
        if (keep) rows += g.employees;
    }
    if (rows.isEmpty()) {
        // The note about an empty department fits just when the filter caused the emptiness; with
        // a search, or with all employees chosen, the general note is used.
        const bool narrowed = _view->filter != DesktopEmployeesFilter::all && !searching;
        _empty->setText(narrowed ? txt("emp_no_employees_in_department") : txt("emp_empty_here"));
        _area->setCurrentWidget(_empty);
        return;
    }
    const std::optional<QString> owner = _env.users ? SignedInRoles::read(*_env.users).ownerEmail : std::nullopt;
    // The new list is built completely beside the old one and then swapped in. The holder widget
    // has no parent yet; setWidget takes ownership of it.
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *card = new EmployeesListCard(holder);
    card->setObjectName(QStringLiteral("EmployeesCard"));
    auto *list = new QVBoxLayout(card);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // The click handler keeps this copy, so the card opens with the employee as he was when
        // the list was built. A reference into rows would dangle as soon as this method returns.
        const Employee e = rows[i];
        // With a single employee both flags are true: the row gets all four round corners and no
        // line.
        auto *r = new EmployeeListRow(_env, e, owner, i == 0, i == rows.size() - 1, card);
        QPointer<DesktopEmployeesScreen> self(this);
        connect(r, &QAbstractButton::clicked, this, [self, e] {
            if (self) openDesktopEmployeeSettingsCard(self, self->_env, e);
        });
        list->addWidget(r);
    }
    outer->addWidget(card);
    outer->addStretch(1);
    // setWidget would delete the previous list at once, possibly while one of its rows is still
    // handling an event. Taking it out first gives the ownership back, and deleteLater removes it
    // afterwards.
    QWidget *old = _scroll->takeWidget();
    _scroll->setWidget(holder);
    holder->setAutoFillBackground(false); // setWidget turned it on: the page's colour shows through
    _card = card;
    if (old) old->deleteLater();
    _area->setCurrentWidget(_scroll);
}

void DesktopEmployeesScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    auto *panel = qobject_cast<shell::DesktopCollapsibleSidebar *>(_panel);
    // In a section the panel does not follow the width, and there is no toggle with which to
    // reopen it.
    if (_isSection || !panel) return;
    const bool narrow = shell::sidePanelsGiveWay(width());
    // Acts when the width crosses the limit and not at each resize, so a panel the user toggles by
    // hand stays that way until the next crossing.
    if (narrow == _narrow) return;
    _narrow = narrow;
    // Going narrow stores how the panel stood. An open panel is collapsed and, once wide again,
    // opened; one the user had collapsed before stays collapsed. What was toggled while narrow is
    // not kept.
    if (narrow) _collapsedBeforeNarrow = panel->isCollapsed();
    const bool collapse = narrow || _collapsedBeforeNarrow;
    panel->setCollapsed(collapse);
    if (auto *toggle = qobject_cast<shell::DesktopSidebarToggleButton *>(_toggle)) toggle->setCollapsed(collapse);
}

void DesktopEmployeesScreen::openDepartmentMenu(const QString &uid) {
    // A second click on the same button closes the menu, and a click on another row's button moves
    // it there. The comparison comes before hide(), because closing runs the callback given to
    // show().
    if (_menu->isOpen()) {
        const bool same = _menuUid == uid;
        _menu->hide();
        if (same) return;
    }
    DesktopEmployeeDepartmentItem *item = nullptr;
    for (auto &[u, w] : _departmentRows)
        if (u == uid) item = w;
    // The row may have gone with a rebuild, and a row built for someone who is not an admin has no
    // button; in both cases no menu opens.
    if (!item || !item->moreButton() || !window()) return;
    // The button's place is given in the overlay's coordinates, so it can be compared with the
    // window's height in departmentMenuOpensBelow.
    const QRectF anchor = kit::rectInOverlay(item->moreButton());
    const QSizeF overlay(window()->size());
    // The id is stored before the menu shows, so a rebuild in the meantime can tell which row the
    // open menu belongs to.
    _menuUid = uid;
    item->setMenuOpen(true);
    QPointer<DesktopEmployeesScreen> self(this);
    const auto placement = departmentMenuOpensBelow(anchor.bottom(), overlay.height()) ? kit::GlassMenuPlacement::below
                                                                                       : kit::GlassMenuPlacement::above;
    setProperty("menuPlacement", placement == kit::GlassMenuPlacement::below ? "below" : "above");
    // Both callbacks carry the id and not the row, because the rows may be rebuilt while the menu
    // is open. The first ignores an invalid value; the last resets whichever row stands for the
    // department now.
    _menu->show(
            anchor, this, departmentMenuItems(),
            [self, uid](const QVariant &v) {
                if (self && v.isValid()) self->runDepartmentAction(uid, v.toInt());
            },
            overlay, 200, placement, std::numeric_limits<double>::infinity(),
            [self, uid] {
                if (!self) return;
                for (auto &[u, w] : self->_departmentRows)
                    if (u == uid && w) w->setMenuOpen(false);
            });
}

void DesktopEmployeesScreen::runDepartmentAction(const QString &uid, int action) {
    std::optional<UserGroup> department;
    for (const auto &d : *_departments)
        if (d.uid == uid) department = d;
    // The department is looked up again, as it may have been deleted while the menu was open; the
    // action is then dropped.
    if (!department || !_env.bloc) return;
    // The rename and delete callbacks hold the holder weakly, so an open dialog does not keep it
    // alive, and a confirmation that comes after its end has no effect.
    std::weak_ptr<EmployeesSettingsBloc> weak = _env.bloc;
    switch (DesktopDepartmentMenuAction(action)) {
    case DesktopDepartmentMenuAction::rename:
        showDepartmentNameDialog(this, department, txt("emp_rename_department"), [weak, uid](QString name) {
            if (auto b = weak.lock()) b->add(UpdateDepartmentNameEvent{uid, name});
        });
        break;
    case DesktopDepartmentMenuAction::move:
        // Here the dialog gets the holder itself, because it sends an event at each drop. The list
        // comes from the current state, and in any other state than the loaded one no dialog
        // opens.
        if (const auto *l = std::get_if<LoadedEmployeesSettingsState>(&_env.bloc->state()))
            showDepartmentOrderDialog(this, _env.bloc, l->departments);
        break;
    case DesktopDepartmentMenuAction::remove:
        showDeleteDepartmentDialog(this, [weak, uid] {
            if (auto b = weak.lock()) b->add(DeleteDepartmentEvent{uid});
        });
        break;
    }
}

// ---- the route ------------------------------------------------------------------------------

DesktopEmployeesViewState *shellEmployeesViewState() {
    // Lives as long as the program, so a page built anew with it finds the earlier filter and
    // search text.
    static DesktopEmployeesViewState state;
    return &state;
}

bool employeesPageAvailable() {
    auto &l = locator();
    // These three are required for a holder. The achievements service and the app scope are
    // optional and are tested where they are used.
    return l.isRegistered<EmployeesService>() && l.isRegistered<SyncService>() && l.isRegistered<UserStorage>();
}

std::shared_ptr<EmployeesSettingsBloc> sharedEmployeesBloc() {
    // The weak reference shares one holder among those who use it at the same time and lets it go
    // with the last of them; the next call then makes a fresh one. The result is null when the
    // services are missing, so callers have to test for it or check employeesPageAvailable first.
    static std::weak_ptr<EmployeesSettingsBloc> shared;
    if (auto b = shared.lock()) return b;
    if (!employeesPageAvailable()) return nullptr;
    auto &l = locator();
    auto made = std::make_shared<EmployeesSettingsBloc>(l.get<SyncService>(), l.get<UserStorage>(),
                                                        l.get<EmployeesService>());
    shared = made;
    return made;
}

namespace {

// The services of the employees area, with the given organisation holder.
EmployeesEnv employeesEnvWith(std::shared_ptr<EmployeesSettingsBloc> bloc) {
    // The holder passed in must not be null, and the required services must be registered.
    auto &l = locator();
    EmployeesEnv env;
    env.users = l.get<UserStorage>();
    auto sync = l.get<SyncService>();
    auto employees = l.get<EmployeesService>();
    env.bloc = std::move(bloc);
    // The load is requested on each call, also for a shared holder that has loaded before, so each
    // new env brings the data up to date.
    env.bloc->add(LoadAllEmployeesFromDbEvent{});
    env.invitations = sharedInvitations().lock();
    if (!env.invitations) {
        // The achievements service may be missing, and the invitations holder is then given a null
        // pointer in its place.
        auto achievements = l.isRegistered<AchievmentService>() ? l.get<AchievmentService>() : nullptr;
        env.invitations = std::make_shared<AddEmployeeBloc>(achievements, sync, employees);
        sharedInvitations() = env.invitations;
    }
    // Without an app scope the avatar maker, the copying and the welcome task stay empty, so users
    // of the env have to test them before a call, as the external card does with copyText.
    if (AppScope *scope = AppScope::current()) {
        env.makeAvatar = scope->makeAvatar;
        env.copyText = scope->copyText;
        if (AddTaskBloc *addTask = scope->addTask) {
            // The env can outlive the task holder, so the callback checks a guarded pointer and
            // sends nothing once it is gone. The user store is shared instead, which keeps it
            // alive for as long as the callback exists.
            QPointer<AddTaskBloc> task(addTask);
            std::shared_ptr<UserStorage> users = env.users;
            env.sendWelcomeTask = [task, users](const QString &email) {
                if (!task) return;
                std::optional<EmployeeResponse> me;
                try {
                    me = users->readUserData();
                } catch (const std::exception &) {} // an unreadable record names nobody
                const TaskElement welcome = employeeWelcomeTask(
                        email, users->readUserLogin().value_or(QString()), me ? me->name : QString(),
                        users->readUserUid().value_or(QString()), toWallClock(Clock::instance().now()));
                task->add(AddWelcomeTaskEvent{welcome.name, welcome.description, email});
            };
        }
    }
    return env;
}

} // namespace

// Expects employeesPageAvailable() to be true, since the shared holder would otherwise be null.
EmployeesEnv makeEmployeesEnv() { return employeesEnvWith(sharedEmployeesBloc()); }

QWidget *makeEmployeesRoutePage(const QString &route, const QVariant &arguments, QWidget *parent, bool isSection,
                                AccountSettingsBloc *account) {
    // Any other route gives null, and so does this one while a service is missing, which leaves
    // the caller to deal with it.
    if (route != QLatin1String("/employee_settings_screen") || !employeesPageAvailable()) return nullptr;
    // If the arguments hold no view state the result is a null pointer, and the page falls back to
    // its own.
    auto *view = arguments.toMap().value(QStringLiteral("macEmployeesViewState")).value<DesktopEmployeesViewState *>();
    // Each page searches and narrows its own holder: the app-wide one (and another employees page,
    // in the settings dialog over the shell's) keeps its own search text.
    auto &l = locator();
    auto bloc = std::make_shared<EmployeesSettingsBloc>(l.get<SyncService>(), l.get<UserStorage>(),
                                                        l.get<EmployeesService>());
    // The page's env holds the new holder, so the holder lives with the page and not with this
    // function.
    auto *page = new DesktopEmployeesScreen(employeesEnvWith(bloc), view, isSection, parent);
    // The signed-in user's own properties, loaded again, may have changed the member list.
    if (account) {
        // The subscription is tied to the page and holds the holder weakly, so the account holder,
        // which may live on, keeps neither of them alive.
        std::weak_ptr<EmployeesSettingsBloc> weak = bloc;
        kit::reactToState<AccountSettingsState>(*account, page, [weak](const AccountSettingsState &s) {
            if (auto b = weak.lock(); b && std::holds_alternative<LoadedCurrentUserPropertiesState>(s))
                b->add(LoadAllEmployeesFromDbEvent{});
        });
    }
    return page;
}

} // namespace vel::employees
