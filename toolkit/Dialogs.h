// One seam for every modal dialog of the program: the real Qt dialogs by
// default, or a provider that a test installs to answer them.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QWidget;

struct FontChoice {
  QFont font;
  QColor color;
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // Modal, one OK button, the application's name as caption.
  virtual void ShowMessage(const QString& text) = 0;
  // Yes and No, Yes the default; true for Yes.
  virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
  // No filter, no title; opens in the current directory and makes the chosen
  // file's folder the current directory.
  virtual std::optional<QString> OpenFileName() = 0;
  // As OpenFileName; replacing an existing file is not questioned.
  virtual std::optional<QString> SaveFileName(const QString& lastChosen) = 0;
  // Face, size, style, underline, strike-out and colour.
  virtual std::optional<FontChoice> ChooseFont(const FontChoice& initial) = 0;
};

// nullptr puts the real dialogs back.
void SetDialogProvider(DialogProvider* provider);
DialogProvider& Dialogs();
void ShowMessage(const QString& text);

// Gives a text view a chosen font and text colour.
void ApplyFontChoice(QWidget& view, const FontChoice& choice);
