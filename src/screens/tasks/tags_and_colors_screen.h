#pragma once

// "Labels and colors" of the Tasks tab: the tag tree and the colour markers, each row with its
// number of tasks; a row opens its task list, a right click its menu (edit, sub-tag, delete),
// the add button creates a tag or a colour, and rows are reordered by drag and drop.

#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "screens/widgets/kit/completer.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vel {

namespace overview {
class OverviewTiles;
}

class TagsAndColorsScreen : public QWidget {
    Q_OBJECT
public:
    // Holders absent: the lists stay empty.
    TagsAndColorsScreen(std::shared_ptr<TagsBloc> tags, std::shared_ptr<MarkersBloc> markers,
                        std::shared_ptr<OverviewCounterCubit> counters, QWidget *parent = nullptr);
    ~TagsAndColorsScreen() override;
    QWidget *addButton() const { return _add; }
    overview::OverviewTiles *tagTiles() const { return _tagTiles; }
    overview::OverviewTiles *markerTiles() const { return _markerTiles; }
    // The message shown in place of the lists while there are no tags and no colours.
    QWidget *emptyMessage() const { return _emptyMessage; }
    // The menus of a row (what a right click opens), as label keys in order.
    static QStringList tagMenuKeys() {
        return {QStringLiteral("tc_edit_tag"), QStringLiteral("tc_create_subtag"), QStringLiteral("tc_delete_tag")};
    }
    static QStringList markerMenuKeys() { return {QStringLiteral("tc_edit_color"), QStringLiteral("tc_delete_color")}; }
    // The navigation column beside the page: the sidebar toggle at the header's start hides and
    // shows it.
    void setSidePanel(QWidget *panel);
    QAbstractButton *sidebarToggle() const { return _toggle; }
    void openAddMenu();
    bool addMenuOpen() const { return _addMenuOpen; }
    // A row's menu, at `at` (a global position: where the row was right-clicked) or else below
    // the anchor; the answer completes when the menu has closed.
    Completer<QVariant> openTagMenu(const TagElement &tag, QList<int> path, QWidget *anchor,
                                    std::optional<QPoint> at = std::nullopt);
    Completer<QVariant> openMarkerMenu(const MarkerElement &marker, QWidget *anchor,
                                       std::optional<QPoint> at = std::nullopt);

private:
    void rebuild();
    void openList(const TaskArgument &argument);
    std::shared_ptr<TagsBloc> _tags;
    std::shared_ptr<MarkersBloc> _markers;
    std::shared_ptr<OverviewCounterCubit> _counters;
    QWidget *_add = nullptr;
    QHBoxLayout *_header = nullptr;
    QAbstractButton *_toggle = nullptr;
    QVBoxLayout *_content = nullptr;
    overview::OverviewTiles *_tagTiles = nullptr;
    overview::OverviewTiles *_markerTiles = nullptr;
    QWidget *_lists = nullptr; // the scrolling column of the two lists
    QWidget *_emptyMessage = nullptr;
    bool _addMenuOpen = false;
    QList<TagElement> _tagList;
    QList<MarkerElement> _markerList;
    state::Subscription _tagSub, _markerSub, _countSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
