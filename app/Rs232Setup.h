// The serial setup window: one radio group per field of SerialSettings and
// the buttons "Set" (store the selections into the edited record and close)
// and "Cancel" (close). It edits the caller's record in place and touches no
// file or port; the caller loads the record before and saves it after.
#pragma once

#include "toolkit/FixedDialog.h"
#include <array>
#include <memory>

#include "ports/SerialSettings.h"

class QPushButton;
class RadioGroup;
namespace Ui {
class TFormRs232Setup;
}

class TFormRs232Setup : public FixedDialog {
  Q_OBJECT

 public:
  explicit TFormRs232Setup(QWidget* owner = nullptr);
  ~TFormRs232Setup() override;

  // Places the window at 100, 100 of the screen, keeps the record to edit and
  // shows its values. Called once, before the window is shown.
  void SetSetting(SerialSettings& setting);
  // Selects in each group the item the matching field holds.
  void ShowSetting();
  // Stores each group's selected item index into the matching field.
  void GetSetting();

  // The layout's components, under their names in the layout.
  RadioGroup* RadioGroupRSCom = nullptr;
  RadioGroup* RadioGroupRsBaudRate = nullptr;
  RadioGroup* RadioGroupRsDataBit = nullptr;
  RadioGroup* RadioGroupRsParity = nullptr;
  RadioGroup* RadioGroupRsStopBit = nullptr;
  RadioGroup* RadioGroupRsHardHs = nullptr;
  RadioGroup* RadioGroupRsSoftHs = nullptr;
  QPushButton* ButtonSet = nullptr;
  QPushButton* ButtonCancel = nullptr;

 public slots:
  void ButtonSetClick();
  void ButtonCancelClick();


 private:
  // The seven groups in the order of the record's fields.
  std::array<RadioGroup*, 7> GroupsInFieldOrder() const;

  // The record being edited; not owned.
  SerialSettings* Setting = nullptr;

  std::unique_ptr<Ui::TFormRs232Setup> ui_;
};

// The serial setup window while one exists, null otherwise.
extern TFormRs232Setup* FormRs232Setup;

// Shows a new setup window modally over the application for the record, and
// destroys it once it is closed; FormRs232Setup refers to it meanwhile.
void RunSerialSetupWindow(SerialSettings& setting);
