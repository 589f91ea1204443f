// The About window: the product logo, the version line and the release date.
// It has no buttons; its close box closes it.
#pragma once

#include "toolkit/FixedDialog.h"
#include <memory>

class QLabel;
namespace Ui {
class TFormAbout;
}

class TFormAbout : public FixedDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* owner = nullptr);
  ~TFormAbout() override;

  // The layout's components, under their names in the layout.
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;


 private:
  std::unique_ptr<Ui::TFormAbout> ui_;
};

// The About window while one exists, null otherwise.
extern TFormAbout* FormAbout;

// Shows a new About window modally over the application and destroys it once
// it is closed; FormAbout refers to it meanwhile.
void RunAboutWindow();
