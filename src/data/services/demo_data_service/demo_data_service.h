#pragma once

#include <QCoroTask>
#include <QString>

namespace vel {

// Fills the local store of a new account with a small localised example set.
class DemoDataService {
public:
    virtual ~DemoDataService() = default;
    virtual QCoro::Task<> createDemoData(QString login) = 0;
};

} // namespace vel
