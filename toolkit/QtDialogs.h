// The real dialogs behind the dialog seam.
#pragma once

#include "toolkit/Dialogs.h"

// Each call blocks until the user closes the dialog; a cancelled file or font dialog comes back as
// an empty optional.
class QtDialogs : public DialogProvider {
 public:
  void ShowMessage(const QString& text) override;
  bool AskYesNo(const QString& text, const QString& caption) override;
  std::optional<QString> OpenFileName() override;
  std::optional<QString> SaveFileName(const QString& lastChosen) override;
  std::optional<FontChoice> ChooseFont(const FontChoice& initial) override;
};
