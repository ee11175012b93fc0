/*
 * Keeps the task-list choice in the settings and mirrors it as JSON text to the tile store. A
 * project rename or removal first reads the saved choice and goes on only if it names that
 * project; the new choice is then saved and written to the tile. The create tile goes straight to
 * the tile store, with no setting behind it.
 */
#include "data/services/tasklist_widget_updater/tasklist_widget_updater_impl.h"

#include "core/helpers/language_texts.h"

namespace vel {

namespace {
const LanguageTexts kToday{QStringLiteral("Today"), QStringLiteral("Hoy"), QStringLiteral("Hoje"),
                           QStringLiteral("Сегодня")};
const LanguageTexts kInbox{QStringLiteral("Inbox"), QStringLiteral("Bandeja de entrada"),
                           QStringLiteral("Caixa de entrada"), QStringLiteral("Входящие")};
} // namespace

// A null tiles is replaced by NoTileStore, so later writes need no null check.
TasklistWidgetUpdaterImpl::TasklistWidgetUpdaterImpl(std::shared_ptr<SettingsService> settings,
                                                     std::shared_ptr<TileStore> tiles)
    : _settings(std::move(settings)), _tiles(tiles ? std::move(tiles) : std::make_shared<NoTileStore>()) {}

QString TasklistWidgetUpdaterImpl::tileLanguage() {
    const SettingValue v = _settings->getParameter(SettingsArgument::language);
    const QString *text = std::get_if<QString>(&v);
    // A setting that holds no text gives an empty language, which is handed to pick as it is.
    return text ? baseLanguage(*text) : QString();
}

// The desktop has no tile list to refresh.
QCoro::Task<> TasklistWidgetUpdaterImpl::updateWidget(std::function<bool()>) { co_return; }

QCoro::Task<TaskListWidgetTypeData> TasklistWidgetUpdaterImpl::getWidgetTypeData() {
    const SettingValue v = _settings->getParameter(SettingsArgument::tasklistWidgetType);
    // A setting of another type yields a default-constructed choice instead of an error.
    if (const auto *d = std::get_if<TaskListWidgetTypeData>(&v)) co_return *d;
    co_return TaskListWidgetTypeData{};
}

QCoro::Task<> TasklistWidgetUpdaterImpl::updateWidgetType(TaskListWidgetTypeData data) {
    _tiles->write(kWidgetTasksType, QString::fromStdString(data.toJson().dump()));
    co_return;
}

QCoro::Task<> TasklistWidgetUpdaterImpl::store(TaskListWidgetTypeData data) {
    auto update = _settings->updateParameter(SettingsArgument::tasklistWidgetType, SettingValue(data), true);
    // The setting is saved before the tile is written, so if saving throws, the tile keeps its
    // previous text.
    co_await std::move(update);
    auto tile = updateWidgetType(data);
    co_await std::move(tile);
}

QCoro::Task<> TasklistWidgetUpdaterImpl::updateWidgetFromProjectRenamed(QString projectUid, QString newName) {
    const TaskListWidgetTypeData current = co_await getWidgetTypeData();
    // A choice without a uid matches no project, not even an empty projectUid.
    if (current.type != TaskListWidgetType::project || current.uid != projectUid) co_return;
    auto job = store(TaskListWidgetTypeData{TaskListWidgetType::project, projectUid, newName});
    co_await std::move(job);
}

QCoro::Task<> TasklistWidgetUpdaterImpl::updateWidgetFromProjectRemoved(QString projectUid) {
    const TaskListWidgetTypeData current = co_await getWidgetTypeData();
    if (current.type != TaskListWidgetType::project || current.uid != projectUid) co_return;
    // With "p1" chosen, removing "p1" stores today with no uid and a title in the current
    // language; removing "p2" returns above and changes nothing.
    auto job = store(TaskListWidgetTypeData{TaskListWidgetType::today, std::nullopt, kToday.pick(tileLanguage())});
    co_await std::move(job);
}

QCoro::Task<> TasklistWidgetUpdaterImpl::updateCreateWidgetType(int kind) {
    const QString lang = tileLanguage();
    // Only 1 selects the inbox; 0, 2 or a negative kind all give today.
    const TaskListWidgetTypeData target = kind == 1
            ? TaskListWidgetTypeData{TaskListWidgetType::unsorted, std::nullopt, kInbox.pick(lang)}
            : TaskListWidgetTypeData{TaskListWidgetType::today, std::nullopt, kToday.pick(lang)};
    _tiles->write(kCreateWidgetType, QString::fromStdString(target.toJson().dump()));
    co_return;
}

} // namespace vel
