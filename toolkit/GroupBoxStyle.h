// Group boxes drawn as the class library draws them: the frame's top line
// runs through the middle of the caption, the caption stands on the
// window's background near the left end of that line, and the contents
// begin under the caption. The window's layouts place their controls in
// pixels for that geometry; the platform style's group box, whose frame
// starts below a caption row, would cut them.
#pragma once

class QStyle;
class QWidget;

// One shared style over the application's style, owned by the application.
QStyle* GroupBoxStyle();

// Gives the group box that style (it affects the group's own frame and
// caption only, not the controls inside it).
void UseClassicGroupBox(QWidget* groupBox);
