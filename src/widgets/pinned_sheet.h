#pragma once

class QWidget;

// Fills `sheet` with the sheet surface: `column` scrolls once the window leaves it too little
// room, and `footer` (the sheet's buttons) stays pinned under it, `gap` below the column, so a
// short window never hides them. The sheet's height follows its width, as the column's does.
void fillPinnedSheet(QWidget* sheet, QWidget* column, QWidget* footer, int gap);
