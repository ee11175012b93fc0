/*
 * Composes a kanban card as a draft state and stores it, and offers the people it can be assigned
 * to. The call to initial comes first: it fixes board, column, position and account and resets the
 * draft, after which the setters each emit a changed copy. createCard turns the draft into
 * database rows, hands them to the service in one call, and then tells the open boards and
 * recalculates reminders. The performer picker is a separate holder: nothing here copies its
 * choice into the draft, which takes a performer through setPerson.
 */
#include "domain/bloc/add_card/add_card_cubit.h"

#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/constants/constants.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/kanban/card_people.h"
#include "domain/stream/event_buses.h"

#include <QFileInfo>
#include <cmath>

namespace vel {

// The services are kept as references, so they must outlive this holder.
AddCardCubit::AddCardCubit(CardPropertiesService &cardProperties, TaskNotificationPlanner &reminders, UserStorage &user,
                           QString databasesFolder)
    : Cubit(AddCardDraft{}), _cardProperties(cardProperties), _reminders(reminders), _user(user),
      _folder(std::move(databasesFolder)) {}

void AddCardCubit::initial(const QList<CardElement> &cards, const QString &boardUid, int position,
                           const QString &columnUid) {
    _boardId = boardUid;
    _columnId = columnUid;
    _cardPosition = position;
    // The draft belongs to the account it was begun for.
    _login = _user.readUserLogin().value_or(QString());
    AddCardDraft draft;
    // Position 1 takes an order one below the first card, any other position one above the last,
    // so the cards already there keep their orders. With orders 3, 5 and 8 the top gives 2 and the
    // bottom 9; an empty column keeps the default 0. This relies on the list being sorted by
    // order.
    if (!cards.isEmpty()) draft.newOrder = position == 1 ? cards.first().order - 1.0 : cards.last().order + 1.0;
    emit(draft);
}

void AddCardCubit::setTerm(const QDateTime &begin, const QDateTime &end) {
    // One sentinel end is enough to clear both: a real begin with maxEmptyTaskDate as end removes
    // the whole term.
    const bool reset = begin == minEmptyTaskDate() || end == maxEmptyTaskDate();
    logger().debug(QStringLiteral("[AddCard] Изменение срока: reset=") +
                   (reset ? QStringLiteral("true") : QStringLiteral("false")));
    // The copy carries over the other fields; emitting a fresh AddCardDraft would lose what was
    // chosen before.
    AddCardDraft d = state();
    d.termBegin = reset ? std::nullopt : std::optional<QDateTime>(begin);
    d.termEnd = reset ? std::nullopt : std::optional<QDateTime>(end);
    emit(d);
}

void AddCardCubit::setBudget(qint64 budget) {
    AddCardDraft d = state();
    d.budget = budget;
    emit(d);
}

void AddCardCubit::setPerson(std::optional<Persons> person) {
    AddCardDraft d = state();
    d.performer = std::move(person);
    emit(d);
}

void AddCardCubit::setCover(const QString &color, const QString &coverFileName, const QString &coverUid, double height,
                            double width) {
    AddCardDraft d = state();
    d.color = color;
    // An empty file name becomes nullopt, while coverUid stays a plain string whose emptiness
    // means no picture. A colour may come alone; createCard then writes no file rows for the
    // cover.
    d.coverFileName = coverFileName.isEmpty() ? std::nullopt : std::optional<QString>(coverFileName);
    d.coverUid = coverUid;
    d.height = height;
    d.width = width;
    emit(d);
}

QCoro::Task<> AddCardCubit::createCard(QString name, QString description, QList<MessageElement> files) {
    try {
        // initial sets these three together, so an unset one means that no draft was begun. The
        // throw lies inside the try, so it is logged below before it reaches the caller.
        if (!_boardId || !_columnId || !_cardPosition) throw StateError(QStringLiteral("createCard before initial"));
        const QString login = _login;
        const AddCardDraft draft = state();
        const QDateTime now = Clock::instance().nowUtc();
        const bool atTop = *_cardPosition == 1;
        const QString cardUid = Uuids::randomUpper();
        // The cover has two identifiers: this one names its link row in cardFiles, draft.coverUid
        // names the file itself. card.coverFile holds the first and card.coverFileUid the second,
        // so they must not be swapped.
        const QString coverRowUid = Uuids::randomUpper();

        CardPropertiesService::NewCardRows rows;
        rows.atTop = atTop;
        // Stored only while the database still belongs to the draft's account: a draft begun
        // before a sign-out never lands in the next account's database.
        rows.madeFor = login;
        // A reference, not a copy: what is filled in below goes straight into the rows that are
        // written.
        Card &card = rows.card;
        card.uid = cardUid;
        card.board = *_boardId;
        card.stage = *_columnId;
        card.coverFile = draft.coverUid.isEmpty() ? QString() : coverRowUid;
        card.name = name;
        card.comment = description;
        if (draft.performer) {
            card.user = draft.performer->email;
            card.performerName = draft.performer->name;
            card.performerUid = draft.performer->uid;
        }
        card.createdDate = card.dateMove = now;
        // Absent ends are stored as the sentinel dates, the same ones the reminder check below
        // compares with.
        card.termBegin = draft.termBegin.value_or(minEmptyTaskDate());
        card.termEnd = draft.termEnd.value_or(maxEmptyTaskDate());
        card.orderNew = draft.newOrder;
        // The stored cost is a hundred times the draft's whole units: a budget of 250 becomes
        // 25000.
        card.cost = draft.budget * 100;
        card.status = 0;
        // The fraction is cut off, not rounded: 640.9 is stored as 640.
        card.coverSizeX = qint64(std::trunc(draft.width));
        card.coverSizeY = qint64(std::trunc(draft.height));
        card.coverColor = draft.color;
        card.creatorEmail = login;
        // Counts the attachments alone; the cover is left out although it gets a cardFiles row of
        // its own below.
        card.countFiles = files.size();
        card.coverFileName = draft.coverFileName.value_or(QString());
        card.coverFileUid = draft.coverUid;

        if (!draft.coverUid.isEmpty()) {
            // The prepared picture's upload record and its card file, with its real size.
            const auto path = safe_path::join(_folder, draft.coverUid, safe_path::Kind::Uid, card.coverFileName,
                                              safe_path::Kind::Name);
            rows.files << FileModel{draft.coverUid, 0};
            CardFile cover;
            cover.uid = coverRowUid;
            cover.cardUid = cardUid;
            cover.fileUid = draft.coverUid;
            cover.creatorEmail = login;
            cover.createdDate = now;
            cover.fileName = card.coverFileName;
            // When no path can be built the size is 0, and the card is still created.
            cover.fileSize = path ? QFileInfo(*path).size() : 0;
            cover.fileVersion = 1;
            cover.isLoaded = 0;
            rows.cardFiles << cover;
        }
        QList<MessageElement> attachments;
        for (int i = 0; i < files.size(); ++i) {
            MessageElement m = files[i];
            // The card's uid was generated in this call, so the attachments cannot carry it yet.
            // These updated copies also go into the event, where listeners see the new parent.
            m.parentUid = cardUid;
            attachments << m;
            rows.files << FileModel{m.fileUid.value_or(QString()), 0};
            CardFile f;
            f.uid = m.uid;
            f.cardUid = cardUid;
            f.fileUid = m.fileUid.value_or(QString());
            f.creatorEmail = m.emailCreator;
            f.createdDate = m.createTime;
            f.orderInt = i;
            f.fileName = m.fileName.value_or(QString());
            f.fileSize = m.fileSize.value_or(0);
            f.fileVersion = 1;
            f.isLoaded = 0;
            f.quoteUid = m.quoteUid.value_or(QString());
            rows.cardFiles << f;
        }
        auto write = _cardProperties.addCardWithRows(rows);
        // The order returned by the write replaces the draft's. The event copies the card after
        // this, so listeners get the returned value; a write that throws leaves before anything is
        // fired.
        card.orderNew = co_await std::move(write);

        auto event = std::make_shared<CardCreatedEvent>();
        event->card = std::make_shared<const Card>(card);
        event->columnUid = card.stage;
        event->boardUid = card.board;
        event->position = *_cardPosition;
        for (const auto &m : attachments) event->attachments.push_back(std::make_shared<const MessageElement>(m));
        BoardsEventBus::instance().fire(std::move(event));

        if (card.termBegin != minEmptyTaskDate() && card.termEnd != maxEmptyTaskDate()) {
            try {
                auto plan = _reminders.scheduleTaskNotifications();
                co_await std::move(plan);
            } catch (const std::exception &e) {
                // The card is already stored here, so a reminder failure is only logged; passing
                // it on would look like a failed creation to the caller.
                logger().error(QStringLiteral("[AddCard] Не удалось пересчитать напоминания после создания"),
                               errorText(e));
            }
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method createCard() [AddCardCubit]"), errorText(e));
        throw;
    }
}

// ---- performer ----

AddCardAssingCubit::AddCardAssingCubit(Board board, EmployeesService &employees, UserStorage &user,
                                       QString databasesFolder)
    : Cubit(AddCardAssingInitial{}), _board(std::move(board)), _employees(employees), _user(user),
      _folder(std::move(databasesFolder)) {}

// When part of the account data is missing or reading the members fails, nothing is emitted: the
// state stays as it was and the log tells why.
QCoro::Task<> AddCardAssingCubit::selectPerformer() {
    try {
        const auto login = _user.readUserLogin();
        const auto data = _user.readUserData();
        const auto uid = _user.readUserUid();
        if (!login || !data || !uid) {
            logger().info(QStringLiteral("User is null"));
            co_return;
        }
        auto read = _employees.getOrganizationMembers();
        const QList<Persons> members = co_await std::move(read);
        card::AssigneeSource me{*login, *uid, data->name, false};
        const QList<Persons> people =
                card::assigneePersons(_board, members, me, _selected ? _selected->email : QString());
        // Going through the initial state makes the dialog state a change even when people and
        // login equal those of the previous request.
        emit(AddCardAssingInitial{});
        emit(ShowAssignUserDialog{people, *login});
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method selectPerformer()"), errorText(e));
    }
}

void AddCardAssingCubit::selectPerson(const QList<Persons> &persons) {
    const auto chosen = std::find_if(persons.begin(), persons.end(), [](const Persons &p) { return p.selected; });
    // No selected entry clears an earlier choice, so confirming the picker with nobody marked
    // removes the performer.
    if (chosen == persons.end()) _selected.reset();
    else _selected = *chosen;
    emit(PersonSelect{_selected});
}

QString formatCardBudget(qint64 budget) {
    const bool negative = budget < 0;
    // The sign is taken off first, so that it does not count as a digit in the grouping.
    const QString digits = QString::number(negative ? -budget : budget);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        // A separator goes in where the number of digits still to come is a multiple of three. For
        // 1234567 that is before the 2 (six left) and the 5 (three left); i > 0 keeps 123456 from
        // starting with a separator.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QChar(0x00A0);
        out += digits[i];
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace vel
