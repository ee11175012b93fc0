/*
 * Runs the edits of one open card. The usual path of an edit is an event through add() to its
 * handler, a write through a service, a copy of the new value into _card, a state for the view, a
 * report on the cards bus and then a sync. The handlers are coroutines that share _card, so after
 * a wait they ask emit.isGone() before going on, and the cover handlers also check the request
 * number and the card uid again. Changes from outside, after a sync or a cover download, arrive
 * through reload(), which replaces _card as a whole.
 */
#include "domain/bloc/card_properties/card_properties_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/extensions/color_to_hex.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/async/worker_thread.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/kanban/card_people.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "domain/stream/event_buses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>

namespace vel::card {

namespace {
// The rows a card edit changed; a card that is gone changed none.
QCoro::Task<qint64> rowsChanged(QCoro::Task<qint64> write) {
    try {
        // Awaited inside the try, because a NotFoundError thrown by the write comes out at the
        // co_await; returning the task unawaited would let it pass the catch. Other errors go on
        // to the caller.
        co_return co_await std::move(write);
    } catch (const NotFoundError &) {
        co_return 0;
    }
}

// The archive move date of a move between two stages: now (UTC) when the card enters the archive.
std::optional<QDateTime> archiveMoveDate(const QString &from, const QString &to) {
    // Only the step into the archive gives a date: ordinary to archive returns now, while archive
    // to archive, archive to ordinary and ordinary to ordinary return nullopt, and the callers
    // then leave dateMove as it is.
    if (!isArchiveStage(from) && isArchiveStage(to)) return Clock::instance().nowUtc();
    return std::nullopt;
}
} // namespace

// Subscriptions turn outside signals into events of this bloc, and each event type is bound to its
// handler. The callbacks capture this, so onClosing() has to cancel the subscriptions.
CardPropertiesBloc::CardPropertiesBloc(CardPropertiesServices services, CardElement card)
    : Bloc(InitialCardPropertiesState{}), _s(services), _card(std::move(card)) {
    _card.performerName = performerName(_s.user, _card.performerEmail, _card.performerName, _card.performerUid);
    // The sync signal is queued as an event and not handled on the spot, so the reload runs as a
    // handler with its own Emit. It passes false because reload() finds out by itself whether the
    // cover file differs.
    _syncSub = _s.sync.listenSyncEvents([this](const SyncEvents &e) {
        if (std::holds_alternative<UpdateStateMessageEvent>(e)) add(UpdateCardAfterSyncEvent{_card.uid, false});
    });
    _cardSub = CardsEventBus::instance().listenTo<CardCoverDownloadedEvent>([this](const CardCoverDownloadedEvent &e) {
        // The bus carries downloads for other cards too, hence the uid test. It passes true
        // because the downloaded picture can belong to the cover uid the card already has, which a
        // comparison of uids would not notice.
        if (e.cardUid == _card.uid) add(UpdateCardAfterSyncEvent{e.cardUid, true});
    });
    on<UpdateCardPropertiesNameEvent>([this](auto e, Emit &emit) { return updateName(std::move(e), emit); });
    on<UpdateCardPropertiesPerformerEvent>([this](auto e, Emit &emit) { return updatePerformer(std::move(e), emit); });
    on<DeleteCardEvent>([this](auto e, Emit &emit) { return deleteCard(std::move(e), emit); });
    on<UpdateCardChecklistEvent>([this](auto e, Emit &emit) { return updateChecklist(std::move(e), emit); });
    on<SetCardColorEvent>([this](auto e, Emit &emit) { return setColor(std::move(e), emit); });
    on<ClearCardCoverEvent>([this](auto e, Emit &emit) { return clearCover(std::move(e), emit); });
    on<SetCardCoverEvent>([this](auto e, Emit &emit) { return setPictureCover(std::move(e), emit); });
    // One at a time, so that two pictures picked from the discussion are stored in the order they
    // were picked.
    on<SetMessageAsCoverEvent>([this](auto e, Emit &emit) { return setMessageAsCover(std::move(e), emit); },
                               state::Transformer::Sequential);
    on<SetCardBoardEvent>([this](auto e, Emit &emit) { return setBoard(std::move(e), emit); });
    on<SetCardStageEvent>([this](auto e, Emit &emit) { return setStage(std::move(e), emit); });
    on<SetCardBudgetEvent>([this](auto e, Emit &emit) { return setBudget(std::move(e), emit); });
    // Sequential because setTerm() compares the event with the dates in _card; a second change
    // must see the result of the first one.
    on<SetCardTermEvent>([this](auto e, Emit &emit) { return setTerm(std::move(e), emit); },
                         state::Transformer::Sequential);
    on<RestoreCardEvent>([this](const auto &, Emit &emit) { return restore(emit); });
    on<UpdateCardAfterSyncEvent>([this](auto e, Emit &emit) { return reload(std::move(e), emit); });
    registerDiscussionHandlers();
}

// Cover requests are numbered on arrival, not when their handler runs, so the numbers follow the
// order of the choices even if the handlers overlap. With the counter at 4, a discussion picture
// gets 5 and a colour then gets 6, which also becomes _latestDirectCoverRequest;
// setMessageAsCover() sees 5 < 6 and stops. A discussion picture picked after that gets 7 and goes
// through.
void CardPropertiesBloc::add(CardPropertiesEvent event) {
    // Direct requests (a colour, no cover, a picked picture) also cancel a discussion picture
    // still on its way; later discussion pictures do not, they wait their turn.
    if (auto *c = std::get_if<SetCardColorEvent>(&event))
        _latestDirectCoverRequest = c->coverRequest = ++_coverRequestCounter;
    if (auto *c = std::get_if<ClearCardCoverEvent>(&event))
        _latestDirectCoverRequest = c->coverRequest = ++_coverRequestCounter;
    if (auto *c = std::get_if<SetCardCoverEvent>(&event))
        _latestDirectCoverRequest = c->coverRequest = ++_coverRequestCounter;
    // Moves the counter but not _latestDirectCoverRequest: earlier direct requests become stale,
    // earlier discussion pictures do not.
    if (auto *c = std::get_if<SetMessageAsCoverEvent>(&event)) c->coverRequest = ++_coverRequestCounter;
    Bloc::add(std::move(event));
}

void CardPropertiesBloc::onClosing() {
    _syncSub.cancel();
    _cardSub.cancel();
    closeDiscussion();
}

// Listeners get a copy of _card as it is at this moment, so call this after the new values are in
// _card. Later edits do not change the copy they hold.
void CardPropertiesBloc::report(CardPropertiesUpdateType type) {
    CardsEventBus::instance().fire(
            std::make_shared<CardUpdatedFromPropertiesEvent>(std::make_shared<const CardElement>(_card), type));
}

// Awaited at the end of a handler, when the edit is already stored. The errors stop here;
// otherwise a sync that fails offline would reach the handler's catch and be answered with
// failed(), as if the edit itself had not worked.
QCoro::Task<> CardPropertiesBloc::smallSync() {
    try {
        auto job = _s.sync.sync();
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().info(QStringLiteral("Sync skipped (offline or error)"));
    }
}

// The detached counterpart of smallSync(): the handler does not wait for the result. Where
// markChanged() is used as well, it goes first.
void CardPropertiesBloc::requestSync() { async::detach(_s.sync.sync(), QStringLiteral("[CardPropertiesBloc] sync")); }

void CardPropertiesBloc::markChanged() { _s.sync.notifyLocalChange({EntityType::cards}); }

QCoro::Task<> CardPropertiesBloc::updateName(UpdateCardPropertiesNameEvent e, Emit &emit) {
    try {
        // One event serves both fields. A name loses its outer spaces, so "  Plan " is stored as
        // "Plan", while a comment keeps its text as typed. The same value goes to the store, the
        // card and the state.
        const QString value = e.isName ? e.text.trimmed() : e.text;
        auto store = _s.cardProperties.updateCardName(_card.uid, e.isName, value);
        if (co_await std::move(store) == 0) co_return; // no row: nothing changed
        if (emit.isGone()) co_return;
        (e.isName ? _card.name : _card.comment) = value;
        auto s = updated();
        (e.isName ? s.name : s.comment) = value;
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
        auto sync = smallSync();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _updateCardName [CardPropertiesBloc]"), errorText(ex));
        failed();
    }
}

QCoro::Task<> CardPropertiesBloc::updatePerformer(UpdateCardPropertiesPerformerEvent e, Emit &emit) {
    try {
        auto store = _s.cardProperties.updateCardPerformer(_card.uid, e.email);
        // No row changed: the card keeps its old performer, and neither a state nor a report goes
        // out.
        if (co_await std::move(store) == 0) co_return;
        if (emit.isGone()) co_return;
        // The store was given only the e-mail. The uid and the name come from the event and live
        // in the cached card until reload() reads the card again and resolves the name anew.
        _card.performerEmail = e.email;
        _card.performerUid = e.uid;
        _card.performerName = e.name;
        auto s = updated();
        s.performerName = e.name;
        s.performerUid = e.uid;
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
        auto sync = smallSync();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _updateCardPerformer [CardPropertiesBloc]"), errorText(ex));
        failed();
    }
}

// Works on the uid in the event, not on _card. When the service answers false, nothing is emitted,
// reported or synced.
QCoro::Task<> CardPropertiesBloc::deleteCard(DeleteCardEvent e, Emit &emit) {
    auto job = _s.kanban.deleteCard(e.card.uid);
    if (!co_await std::move(job)) co_return;
    if (emit.isGone()) co_return;
    emitState(emit, SuccessDeleteCardPropertiesState{});
    CardsEventBus::instance().fire(std::make_shared<CardPropertiesDeletedEvent>(e.card.uid));
    auto sync = smallSync();
    co_await std::move(sync);
}

QCoro::Task<> CardPropertiesBloc::updateChecklist(UpdateCardChecklistEvent e, Emit &emit) {
    try {
        _card.setCheckList(e.checkList);
        auto store = _s.cardProperties.updateCardChecklist(_card, e.checkList);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        emitState(emit, updated());
        report(CardPropertiesUpdateType::properties);
        auto sync = smallSync();
        co_await std::move(sync);
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _updateCardChecklist [CardPropertiesBloc]"), errorText(ex));
        failed();
    }
}

QCoro::Task<> CardPropertiesBloc::setColor(SetCardColorEvent e, Emit &emit) {
    if (e.coverRequest != _coverRequestCounter) co_return; // a later cover request came first
    // Six characters are taken as a colour without its mark: "FFAA00" is stored as "#FFAA00",
    // while "#FFAA00", with seven, is stored unchanged. The card and the state keep e.color as it
    // came.
    const QString stored = e.color.size() == 6 ? QLatin1Char('#') + e.color : e.color;
    const QString uid = _card.uid;
    // The size goes in as height and then width, so coverSizeY comes before coverSizeX; the other
    // cover handlers keep the same order.
    auto store = _s.cardProperties.setCardCover(_card, stored, QString(), double(_card.coverSizeY),
                                                double(_card.coverSizeX));
    co_await std::move(store);
    if (emit.isGone()) co_return;
    // Both can change while the write is awaited. An overtaken request leaves _card and the view
    // alone, but the sync below still runs, because the store was written.
    if (e.coverRequest == _coverRequestCounter && _card.uid == uid) {
        _card.coverFile.clear();
        _card.coverFileUid.clear();
        _card.coverColor = e.color;
        ++_card.usnCover;
        auto s = updated();
        s.coverColor = e.color;
        s.coverFileUid = QString();
        s.coverFile = QString(); // the cover follows the colour: no picture
        s.coverChanged = true;
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
    }
    markChanged();
    requestSync();
}

QCoro::Task<> CardPropertiesBloc::clearCover(ClearCardCoverEvent e, Emit &emit) {
    // Equality is strict: any newer cover request, a discussion picture included, makes this one
    // stale. setMessageAsCover() instead compares with < and only against the direct requests.
    if (e.coverRequest != _coverRequestCounter) co_return;
    try {
        const QString uid = _card.uid;
        auto store = _s.cardProperties.setCardCover(_card, QString(), QString(), 0, 0);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        if (e.coverRequest == _coverRequestCounter && _card.uid == uid) {
            _card.coverFile.clear();
            _card.coverFileUid.clear();
            _card.coverFileName.clear();
            _card.coverColor.clear();
            _card.coverSizeX = _card.coverSizeY = 0;
            ++_card.usnCover;
            auto s = updated();
            s.coverFile = QString();
            s.coverColor = QString();
            s.coverChanged = true;
            emitState(emit, std::move(s));
            report(CardPropertiesUpdateType::properties);
        }
        markChanged();
        requestSync();
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _clearCover"), errorText(ex));
        failed();
    }
}

// Turns a picked picture into a file message of the card and then makes that message the cover: a
// prepared copy goes into the databases folder, the rows and the cover are stored, and last _card,
// the discussion and the view follow. A later cover request stops the work up to the point where
// the copy is ready; after that it only keeps this picture from being shown as the cover.
QCoro::Task<> CardPropertiesBloc::setPictureCover(SetCardCoverEvent e, Emit &emit) {
    if (e.coverRequest != _coverRequestCounter) co_return; // a later cover request came first
    const QString me = login();
    // The user's role on the board, read now: a reader sets no cover.
    auto role = readRole();
    co_await std::move(role);
    if (emit.isGone()) co_return;
    // _mayWrite is tested only after readRole() has finished. The request number is compared again
    // because that wait leaves time for a later choice.
    if (me.isEmpty() || !_mayWrite || _s.databasesFolder.isEmpty() || e.coverRequest != _coverRequestCounter) co_return;
    const QString uid = _card.uid;
    // Two ids with different uses: fileUid names the folder and the file, messageUid the message
    // that carries it. The stored cover refers to the message, while coverFileUid in the card
    // holds the file.
    const QString fileUid = Uuids::randomUpper();
    const QString messageUid = Uuids::randomUpper();
    // The picked name, as one plain component; anything else is not a cover.
    const QString name = QFileInfo(e.file).fileName().section(QLatin1Char('\\'), -1);
    const auto target = safe_path::join(_s.databasesFolder, fileUid, safe_path::Kind::Uid, name, safe_path::Kind::Name);
    if (!target) {
        logger().error(QStringLiteral("Cover name refused [CardPropertiesBloc]"));
        failed();
        co_return;
    }
    // Holds its own copy of the path. rmdir() removes only an empty folder, so the folder stays if
    // the file in it could not be removed.
    const auto dropTarget = [target] {
        if (QFile::exists(*target) && !QFile::remove(*target))
            logger().error(QStringLiteral("Ошибка удаления временной обложки [CardPropertiesBloc]"));
        QDir().rmdir(QFileInfo(*target).absolutePath());
    };
    try {
        QDir().mkpath(QFileInfo(*target).absolutePath());
        QString written;
        // Either way the result has to be a file at *target. Mind the order of the paths:
        // preparePicture takes the source first, the EXIF helper takes the target first.
        if (_s.preparePicture) {
            auto prepare = _s.preparePicture(e.file, *target);
            written = co_await std::move(prepare);
            if (emit.isGone()) co_return;
        } else {
            auto prepare = removeExifMetadataInIsolate(*target, e.file);
            written = co_await std::move(prepare);
            if (emit.isGone()) co_return;
        }
        // A returned path alone is not enough, the file has to be there. The throw leads to the
        // catch below, which drops the target and calls failed().
        if (written.isEmpty() || !QFileInfo(*target).isFile())
            throw std::runtime_error("the picture could not be prepared");
        // The last point at which the request can be dropped without a trace: no row refers to the
        // copy yet, so removing the file and its folder is enough.
        if (e.coverRequest != _coverRequestCounter || _card.uid != uid) {
            logger().debug(QStringLiteral("[CardPropertiesBloc] Устаревшая подготовка обложки пропущена"));
            dropTarget();
            co_return;
        }
        const QDateTime nowUtc = Clock::instance().nowUtc();
        CardFile row;
        row.uid = messageUid;
        row.cardUid = uid;
        row.fileUid = fileUid;
        row.creatorEmail = me;
        row.createdDate = nowUtc;
        row.fileName = name;
        row.fileSize = QFileInfo(*target).size();
        row.fileVersion = 1;
        row.isLoaded = 0;
        // The in-memory twin of row: same uid, file uid, time, name and size, so the message shown
        // at once agrees with the stored one.
        MessageElement m;
        m.uid = messageUid;
        m.isFile = true;
        m.fileUid = fileUid;
        m.parentUid = uid;
        m.emailCreator = me;
        m.creatorName = me;
        m.createTime = nowUtc;
        m.fileName = name;
        m.fileSize = row.fileSize;
        m.path = *target;
        m.downloaded = true;
        // Stored first: the card shows the cover only once both rows and the cover are written.
        auto store = _s.cardProperties.addFilePair(FileModel{fileUid, 0}, row);
        co_await std::move(store);
        if (emit.isGone()) co_return;
        // A separate copy, so a reload() that replaces _card during the wait does not change what
        // is being written.
        CardElement covered = _card;
        auto cover = _s.cardProperties.setCardCover(covered, e.color, messageUid, e.height, e.width);
        co_await std::move(cover);
        if (emit.isGone()) co_return;
        // The file message is stored by now, so it joins the card even when a later request has
        // taken the cover; only the cover fields depend on the request number.
        if (_card.uid == uid) {
            _card.messages << m;
            _card.countFiles += 1;
            if (e.coverRequest == _coverRequestCounter) {
                _card.coverFileUid = fileUid;
                _card.coverFileName = name;
                _card.coverFile = name;
                _card.coverColor = e.color;
                _card.coverSizeX = qRound(e.width);
                _card.coverSizeY = qRound(e.height);
                ++_card.usnCover;
            }
            auto s = updated();
            if (e.coverRequest == _coverRequestCounter) {
                s.coverColor = e.color;
                s.coverFileUid = fileUid;
                s.coverFile = name;
                s.coverChanged = true;
            }
            s.addedMessages = {m};
            emitState(emit, std::move(s));
            // An open discussion gets the message at once instead of waiting for its next
            // refresh().
            if (_chatHistory) _chatHistory->upsert({m});
            report(CardPropertiesUpdateType::properties);
            emitState(emit, CardDiscussionPersistedState{});
        }
        markChanged();
        // A full session: the picture itself has to be uploaded.
        async::detach(_s.sync.sync(SyncRequest{.isFullSync = true}),
                      QStringLiteral("[CardPropertiesBloc] cover upload"));
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error in _setCardCover [CardPropertiesBloc]"), errorText(ex));
        dropTarget();
        // The cover goes back to what the card had.
        failed();
    }
}

void CardPropertiesBloc::syncCover() {
    // The service is passed as a parameter and not captured. A coroutine keeps its parameters in
    // its own frame, but captures live in the lambda object, a temporary that is gone after this
    // statement while the sync may still be running. Only the reference is kept, so the service
    // has to outlive the task.
    async::detach(
            [](SyncService &sync) -> QCoro::Task<> {
                try {
                    auto job = sync.sync();
                    co_await std::move(job);
                } catch (const std::exception &e) {
                    logger().error(QStringLiteral("Ошибка синхронизации обложки [CardPropertiesBloc]"), errorText(e));
                }
            }(_s.sync),
            QStringLiteral("[CardPropertiesBloc] cover sync"));
}

QCoro::Task<> CardPropertiesBloc::setMessageAsCover(SetMessageAsCoverEvent e, Emit &emit) {
    if (e.coverRequest < _latestDirectCoverRequest) co_return; // a colour or picture was chosen since
    // Refers into e, which is a by-value parameter and so lives in the coroutine frame across the
    // waits.
    const MessageElement &m = e.message;
    const QString uid = _card.uid;
    const QString messageUid = m.uid;
    const QString fileUid = m.fileUid.value_or(QString());
    const QString path = m.path.value_or(QString());
    const QString name = m.fileName.value_or(QString());
    // "Photo.JPG" gives "jpg". Without a dot lastIndexOf() returns -1, so mid(0) takes the whole
    // name: "notes" gives "notes" and is refused as no picture.
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    const bool picture = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
            extension == QLatin1String("png");
    // The message must belong to this card and its file must already be downloaded; nothing is
    // fetched from here. A refusal is only logged, and the present cover stays.
    if (!m.isFile || messageUid.isEmpty() || m.parentUid != uid || m.deleted == true || m.downloaded != true ||
        fileUid.isEmpty() || name.isEmpty() || path.isEmpty() || !picture) {
        logger().error(QStringLiteral("Фото недоступно для назначения обложкой [CardPropertiesBloc]"));
        co_return;
    }
    try {
        struct Measured {
            QString color;
            QSize size;
        };
        // Read and decoded off the loop: a photo of several megapixels takes a while.
        auto measuring = async::onWorkerThread([path]() -> Measured {
            // Runs on another thread, so it uses only its own copy of the path and no member of
            // the bloc. What it throws comes out at the co_await and ends in the catch below.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw PlatformError(QStringLiteral("Could not read ") + path + QStringLiteral(": ") +
                                    file.errorString());
            const QByteArray bytes = file.readAll();
            QImage image;
            if (!image.loadFromData(bytes)) throw FormatError(QStringLiteral("Could not decode the image"));
            const QSize size = image.size();
            image = QImage(); // released before the colour is taken
            return Measured{HexColor::getAverageHexColor(bytes), size};
        });
        const Measured measured = co_await std::move(measuring);
        if (emit.isGone()) co_return;
        if (e.coverRequest < _latestDirectCoverRequest) co_return;
        // The message may have been deleted, or the card replaced, while the picture was decoded.
        // The check therefore looks at the present list in _card, since e.message still shows how
        // things stood at the request.
        const bool stillThere = _card.uid == uid && QFileInfo(path).isFile() &&
                std::any_of(_card.messages.cbegin(), _card.messages.cend(), [&](const MessageElement &shown) {
                                    return shown.uid == messageUid && shown.isFile && shown.deleted != true;
                                });
        if (!stillThere) {
            logger().error(
                    QStringLiteral("Фото изменилось или удалено во время назначения обложки [CardPropertiesBloc]"));
            co_return;
        }
        const double height = measured.size.height(), width = measured.size.width();
        // With rowsChanged() a card that is gone gives 0 like a write that touched no row, so both
        // end in the same branch.
        auto store = rowsChanged(_s.cardProperties.setCardCover(_card, measured.color, messageUid, height, width));
        const qint64 rows = co_await std::move(store);
        if (emit.isGone()) co_return;
        if (rows < 1) {
            logger().error(QStringLiteral("Не удалось сохранить обложку карточки [CardPropertiesBloc]"));
            co_return;
        }
        if (e.coverRequest < _latestDirectCoverRequest) {
            // Stored, then overtaken: the later request's own write follows this one.
            markChanged();
            syncCover();
            co_return;
        }
        if (_card.uid != uid) co_return;
        _card.coverFile = messageUid;
        _card.coverFileUid = fileUid;
        _card.coverFileName = name;
        _card.coverColor = measured.color;
        _card.coverSizeX = qRound(width);
        _card.coverSizeY = qRound(height);
        ++_card.usnCover;
        _card.usn = 0;
        auto s = updated();
        s.coverFile = messageUid;
        s.coverColor = measured.color;
        s.coverFileUid = fileUid;
        s.coverChanged = true;
        emitState(emit, std::move(s));
        report(CardPropertiesUpdateType::properties);
        markChanged();
        syncCover();
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Ошибка назначения фото обложкой [CardPropertiesBloc]"), errorText(ex));
        failed();
    }
}

QCoro::Task<> CardPropertiesBloc::setStage(SetCardStageEvent e, Emit &emit) {
    // Kept before the write, because _card.stage is overwritten below and the choice of the state
    // needs the old stage.
    const QString from = _card.stage;
    const auto date = archiveMoveDate(from, e.stageUid);
    auto store = rowsChanged(_s.cardProperties.setCardColumn(_card, e.stageUid, date));
    if (co_await std::move(store) == 0) {
        if (emit.isGone()) co_return;
        emitState(emit, NeedCloseCardPropertiesState{}); // the card is gone
        co_return;
    }
    if (emit.isGone()) co_return;
    _card.stage = e.stageUid;
    ++_card.usnStage;
    // The move date and its counter change together, and only when the card has just entered the
    // archive.
    if (date) {
        _card.dateMove = *date;
        ++_card.usnDateMove;
    }
    // A move that stays on one side of the archive border, ordinary to ordinary or archive to
    // archive, is shown as a move. Crossing the border in either direction emits the same state as
    // a real delete, although the card still exists.
    if (isArchiveStage(from) == isArchiveStage(e.stageUid)) emitState(emit, SuccessMoveCardPropertiesState{_card});
    else emitState(emit, SuccessDeleteCardPropertiesState{});
    report(CardPropertiesUpdateType::location);
    auto sync = smallSync();
    co_await std::move(sync);
}

QCoro::Task<> CardPropertiesBloc::setBoard(SetCardBoardEvent e, Emit &emit) {
    const QString from = _card.stage;
    // The old board is needed after _card.boardUid has been overwritten, to tell a move within the
    // board from one to another board.
    const QString fromBoard = _card.boardUid;
    const auto date = archiveMoveDate(from, e.stage.uid);
    auto store = rowsChanged(_s.cardProperties.setCardBoard(_card, e.stage.boardUid, e.stage.uid, date));
    if (co_await std::move(store) == 0) {
        if (emit.isGone()) co_return;
        emitState(emit, NeedCloseCardPropertiesState{});
        co_return;
    }
    if (emit.isGone()) co_return;
    _card.boardUid = e.stage.boardUid;
    _card.stage = e.stage.uid;
    ++_card.usnStage;
    if (date) {
        _card.dateMove = *date;
        ++_card.usnDateMove;
    }
    const bool bothArchive = isArchiveStage(from) && isArchiveStage(e.stage.uid);
    // Stricter than setStage(): between ordinary stages the board has to stay the same as well.
    // From board A to a stage of board B the view gets the delete state; within A it gets the move
    // state. Between two archive stages the board does not matter.
    const bool bothOrdinaryHere =
            !isArchiveStage(from) && !isArchiveStage(e.stage.uid) && fromBoard == e.stage.boardUid;
    if (bothArchive || bothOrdinaryHere) emitState(emit, SuccessMoveCardPropertiesState{_card});
    else emitState(emit, SuccessDeleteCardPropertiesState{});
    report(CardPropertiesUpdateType::location);
    auto sync = smallSync();
    co_await std::move(sync);
}

QCoro::Task<> CardPropertiesBloc::setBudget(SetCardBudgetEvent e, Emit &emit) {
    auto store = rowsChanged(_s.cardProperties.setCardBudget(e.budget, _card));
    // No row changed, a missing card included, ends quietly here; setStage() and setBoard() ask
    // the view to close in that case.
    if (co_await std::move(store) == 0) co_return;
    if (emit.isGone()) co_return;
    _card.cost = e.budget;
    auto s = updated();
    s.cost = e.budget;
    emitState(emit, std::move(s));
    report(CardPropertiesUpdateType::properties);
    markChanged();
    requestSync();
}

QCoro::Task<> CardPropertiesBloc::setTerm(SetCardTermEvent e, Emit &emit) {
    // A card in the archive keeps its term, and unchanged dates cause no write, no new reminder
    // plan and no sync.
    if (isArchiveStage(_card.stage) || (e.termBegin == _card.termBegin && e.termEnd == _card.termEnd)) co_return;
    auto store = _s.cardProperties.setCardTerm(_card, e.termBegin, e.termEnd);
    if (co_await std::move(store) == 0) co_return;
    if (emit.isGone()) co_return;
    _card.termBegin = e.termBegin;
    _card.termEnd = e.termEnd;
    ++_card.usnTerm;
    _card.usn = 0;
    emitState(emit, updated());
    report(CardPropertiesUpdateType::properties);
    markChanged();
    // Planned once the new dates are stored. The view and the bus already have the change, so this
    // wait holds back only the sync.
    auto plan = _s.reminders.scheduleTaskNotifications();
    co_await std::move(plan);
    if (emit.isGone()) co_return;
    requestSync();
}

QCoro::Task<> CardPropertiesBloc::restore(Emit &emit) {
    // Restoring is a move to the empty stage, with no archive date. The state is always the move
    // state here, without the comparison of sides that setStage() makes.
    auto store = rowsChanged(_s.cardProperties.setCardColumn(_card, QString(), std::nullopt));
    if (co_await std::move(store) == 0) {
        if (emit.isGone()) co_return;
        emitState(emit, NeedCloseCardPropertiesState{});
        co_return;
    }
    if (emit.isGone()) co_return;
    _card.stage.clear();
    emitState(emit, SuccessMoveCardPropertiesState{_card});
    // The open board moves the card out of the archive like any column move.
    report(CardPropertiesUpdateType::location);
    auto sync = smallSync();
    co_await std::move(sync);
}

QCoro::Task<QList<Persons>> CardPropertiesBloc::getUsersForAssign() {
    // Has no Emit to ask, so the lifetime flag takes its place: it is fetched before the first
    // wait, and *alive is read after each one before a member is used again.
    const auto alive = lifetime();
    const auto login = _s.user.readUserLogin();
    const auto uid = _s.user.readUserUid();
    if (!login || !uid) co_return {};
    // The login serves as both the e-mail and the name handed to performerName().
    const QString myName = performerName(_s.user, *login, *login, *uid);
    auto read = _s.boards.getBoardByUID(_card.boardUid);
    const std::optional<Board> board = co_await std::move(read);
    if (!*alive) co_return {};
    if (!board) {
        logger().info(QStringLiteral("Board not found: ") + _card.boardUid);
        co_return {};
    }
    QList<Persons> members;
    // The employee service is optional. Without it the list is built from the board and an empty
    // list of members.
    if (_s.employees) {
        auto people = _s.employees->getOrganizationMembers();
        members = co_await std::move(people);
        if (!*alive) co_return {};
    }
    co_return assigneePersons(*board, members, AssigneeSource{*login, *uid, myName, true}, _card.performerEmail,
                              &_s.user);
}

QCoro::Task<> CardPropertiesBloc::reload(UpdateCardAfterSyncEvent e, Emit &emit) {
    try {
        auto read = _s.cardProperties.getCardByUid(e.uid);
        std::optional<CardElement> fresh = co_await std::move(read);
        if (emit.isGone()) co_return;
        if (!fresh) {
            emitState(emit, NeedCloseCardPropertiesState{});
            co_return;
        }
        // Compared before _card is replaced below, since afterwards the old uid is lost. The flag
        // in the event covers the case of a new picture under the same uid.
        const bool coverChanged = e.coverChanged || fresh->coverFileUid != _card.coverFileUid;
        // Refreshed before its messages are copied, so the state carries the discussion as it is
        // after the sync.
        if (_chatHistory) {
            auto refresh = _chatHistory->refresh();
            co_await std::move(refresh);
            if (emit.isGone()) co_return;
        }
        // The messages never come from the card just read: they are taken from the open discussion
        // or carried over from the old card, because replacing _card would otherwise drop the list
        // on display.
        fresh->messages = _chatHistory ? _chatHistory->messages() : _card.messages;
        fresh->performerName = performerName(_s.user, fresh->performerEmail, fresh->performerName, fresh->performerUid);
        _card = *fresh;
        emitState(emit, SuccessCardPropertiesSyncUpdateState{_card, coverChanged});
    } catch (const std::exception &ex) {
        // A failed read leaves _card and the view as they were; the next sync event tries again.
        logger().error(QStringLiteral("[CardPropertiesBloc] the card could not be read after a sync"), errorText(ex));
    }
}

} // namespace vel::card
