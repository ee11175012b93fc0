#include "screens/kanban/columns/kanban_columns_view.h"

#include "domain/bloc/kanban/kanban_bloc.h"

namespace vel::kanban_ui {

KanbanColumnsView::KanbanColumnsView(KanbanBloc &bloc, QWidget *parent) : QWidget(parent), _bloc(bloc) {
    setObjectName(QStringLiteral("KanbanColumnsView"));
}

KanbanColumnsView::~KanbanColumnsView() = default;

void KanbanColumnsView::setZoom(double zoom) { _zoom = zoom; }

} // namespace vel::kanban_ui
