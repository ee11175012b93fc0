#include "desktop_ui/widget/base/desktop_task_status_picker.h"

namespace vel::kit {

bool taskStatusHidden(StatusRelation relation, int seriesType, int status) {
    if (status == 3 && seriesType != 0) return true;
    switch (relation) {
    case StatusRelation::byMe: return status == 3 || status == 5 || status == 8;
    case StatusRelation::my: return status == 5 || status == 8 || status == 9;
    case StatusRelation::toMe: return status == 1 || status == 3 || status == 7 || status == 9;
    case StatusRelation::shared:
    case StatusRelation::notMy: return false;
    }
    return false;
}

QVector<StatusRow> desktopStatusRows(StatusRelation relation, int seriesType, bool isRepeated, int currentStatus) {
    static const int order[] = {0, 4, 6, 8, 5, 7, 1, 3, 9};
    QVector<StatusRow> rows;
    for (int code : order) {
        if (taskStatusHidden(relation, seriesType, code)) continue;
        rows.push_back({code, !(code == 3 && isRepeated), code == currentStatus});
    }
    return rows;
}

} // namespace vel::kit
