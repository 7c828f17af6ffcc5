/*
 * Walks each root's widgets depth first, gathers those that accept Tab focus into one list, then
 * links each to the one before it. Collect handles a widget and CollectLayout a layout; they call
 * each other down the tree and append to the same list.
 */
#include "gui/TabOrder.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QWidget>

namespace sorvain {
namespace {

void Collect(QWidget* widget, std::vector<QWidget*>& out);

void CollectLayout(QLayout* layout, std::vector<QWidget*>& out) {
    std::vector<int> order(static_cast<size_t>(layout->count()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // A grid keeps its items in the order they were added, not where they stand.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // Tuples compare by row, then column, so row 0 column 1 comes before row 1 column 0.
        const auto place = [grid](int index) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            return std::tuple(row, column);
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return place(a) < place(b); });
    }
    for (const int index : order) {
        // A spacer has neither widget nor layout and is skipped.
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget())
            Collect(item->widget(), out);
        else if (item->layout())
            CollectLayout(item->layout(), out);
    }
}

void Collect(QWidget* widget, std::vector<QWidget*>& out) {
    if (widget->focusPolicy() & Qt::TabFocus)
        out.push_back(widget);
    // Pages are taken by index, so those not showing are ordered too.
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            Collect(tabs->widget(i), out);
    } else if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget())
            Collect(area->widget(), out);
    } else if (widget->layout()) {
        CollectLayout(widget->layout(), out);
    }
}

}  // namespace

void OrderTabsAsLaidOut(std::initializer_list<QWidget*> roots) {
    std::vector<QWidget*> widgets;
    for (QWidget* root : roots)
        Collect(root, widgets);
    // Widgets a, b, c give the pairs a-b and b-c; fewer than two give none.
    for (size_t i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

}  // namespace sorvain
