#pragma once

class QWidget;

// Lets a form drawn at fixed positions grow past its drawn size, which becomes its smallest.
// Taken from the drawn positions of its direct children: push buttons in the right half keep
// their distance to the right edge, other controls that reach into the right half widen, and the
// form's report (its largest scroll area) takes the extra height, with whatever lies below it
// moving down. A child that covers the whole form (a page shown in its place) follows its size.
void LetFormGrow(QWidget* form);
