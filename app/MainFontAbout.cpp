// "&Font Setup" gives a chosen font to the three text views for the rest of
// the run; "&About" shows the About window.
#include "Main.h"
#include "About.h"

void TFormMain::ApplyFontToViews() {
  for (QWidget* view : {static_cast<QWidget*>(RichEditTText), static_cast<QWidget*>(RichEditRNum),
                        static_cast<QWidget*>(RichEditRText)})
    ApplyFontChoice(*view, FontDialog1);
}

void TFormMain::FontSetup1Click(QObject*) {
  if (std::optional<FontChoice> chosen = Dialogs().ChooseFont(FontDialog1)) {
    FontDialog1 = *chosen;
    ApplyFontToViews();
  }
}

void TFormMain::About1Click(QObject*) { RunAboutWindow(); }
