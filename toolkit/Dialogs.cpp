/*
 * Keeps a pointer to the installed provider without owning it, so a provider must be taken out
 * before it is destroyed; Dialogs() looks it up anew on each call.
 */
#include "toolkit/Dialogs.h"

#include <QPalette>
#include <QWidget>

#include "toolkit/QtDialogs.h"

namespace {

DialogProvider* installed = nullptr;

}  // namespace

void SetDialogProvider(DialogProvider* provider) { installed = provider; }

DialogProvider& Dialogs() {
  static QtDialogs real;
  return installed ? *installed : real;
}

void ShowMessage(const QString& text) { Dialogs().ShowMessage(text); }

void ApplyFontChoice(QWidget& view, const FontChoice& choice) {
  view.setFont(choice.font);
  QPalette palette = view.palette();
  palette.setColor(QPalette::Text, choice.color);
  view.setPalette(palette);
}
