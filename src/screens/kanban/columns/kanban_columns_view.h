#pragma once

// The body of the kanban screen: the strip of columns with their card lists, on the board's
// holder. The screen around it (header, search, filters, archive) owns the holder.

#include <QWidget>

namespace vel {
class KanbanBloc;
}

namespace vel::kanban_ui {

class KanbanColumnsView : public QWidget {
    Q_OBJECT
public:
    explicit KanbanColumnsView(KanbanBloc &bloc, QWidget *parent = nullptr);
    ~KanbanColumnsView() override;

    // Scales metrics and fonts of the columns and cards (0.5 to 1).
    void setZoom(double zoom);
    double zoom() const { return _zoom; }

private:
    KanbanBloc &_bloc;
    double _zoom = 1.0;
};

} // namespace vel::kanban_ui
