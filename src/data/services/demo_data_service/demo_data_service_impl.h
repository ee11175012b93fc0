#pragma once

#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/demo_data_service/demo_data_service.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>

namespace vel {

class DemoDataServiceImpl final : public DemoDataService {
public:
    // `loadAsset` reads a picture asset by its path ("assets/images/..."); `now` gives the local
    // wall-clock time. Defaults: the assets beside the program, and the system clock.
    explicit DemoDataServiceImpl(SqfliteService &db, std::function<QByteArray(const QString &)> loadAsset = {},
                                 std::function<QDateTime()> now = {});

    QCoro::Task<> createDemoData(QString login) override;

    QCoro::Task<> createDemoProject(QString login);
    QCoro::Task<> createDemoBoard(QString login);
    QCoro::Task<> createDemoTags(QString login);
    QCoro::Task<> createDemoMarkers(QString login);
    QCoro::Task<Project> createProjectWithName(QString name, qint64 order, QString login, bool isFavorite = false,
                                               QString parentUid = {});

    // The assets folder beside the program (data/assets under the program's folder).
    static QByteArray loadBundledAsset(const QString &assetPath);

private:
    QCoro::Task<> setCardCover(QString cardUid, QString login, QString fileName, QString assetPath);

    SqfliteService &_db;
    std::function<QByteArray(const QString &)> _loadAsset;
    std::function<QDateTime()> _now;
};

} // namespace vel
