#pragma once

#include <initializer_list>

class QWidget;

namespace sorvain {

// Sets the Tab order of the roots' widgets, one root after the other, to the order their layouts
// place them on the screen: a row left to right, a column top to bottom, a grid line by line, each
// box of a row whole before the next. The pages of a tab widget follow the tab bar.
void OrderTabsAsLaidOut(std::initializer_list<QWidget*> roots);

}  // namespace sorvain
