#pragma once

#include <QAccessible>

class QWidget;

// What assistive technology is told a control is, where its Qt class says otherwise: a picture
// that acts as a push button, a text box or label that acts as a link, a line that only
// separates. A control that is Pressable gets a Press action that runs its command.
namespace Accessibility {

void setRole(QWidget* widget, QAccessible::Role role);

} // namespace Accessibility
