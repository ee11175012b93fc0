/*
 * Declares the database-backed implementation, which holds nothing but a reference to the database
 * service; that object must outlive it.
 */
#pragma once

#include "data/services/project_switches_service/project_switches_service.h"

namespace vel {

class SqfliteService;

class ProjectSwitchesServiceImpl final : public ProjectSwitchesService {
public:
    explicit ProjectSwitchesServiceImpl(SqfliteService &db) : _db(db) {}
    QCoro::Task<bool> storeSwitches(QString projectUid, std::optional<bool> favorite,
                                    std::optional<bool> quiet) override;

private:
    SqfliteService &_db;
};

} // namespace vel
