#include "app/Rs232Setup.h"

#include <array>
#include <cstdint>
#include <memory>

#include "toolkit/Fonts.h"
#include "toolkit/RadioGroup.h"
#include "ui_Rs232Setup.h"

TFormRs232Setup* FormRs232Setup = nullptr;

namespace {
// Each group and the field of SerialSettings whose value is its item index.
using FieldPointer = std::uint8_t SerialSettings::*;
constexpr std::array<FieldPointer, 7> FieldsInGroupOrder{
    &SerialSettings::ComIndex,    &SerialSettings::BaudIndex,    &SerialSettings::DataBitIndex,
    &SerialSettings::ParityIndex, &SerialSettings::StopBitIndex, &SerialSettings::HardHsIndex,
    &SerialSettings::SoftHsIndex};
}  // namespace

TFormRs232Setup::TFormRs232Setup(QWidget* owner)
    : FixedDialog(owner), ui_(std::make_unique<Ui::TFormRs232Setup>()) {
  ui_->setupUi(this);
  RadioGroupRSCom = ui_->RadioGroupRSCom;
  RadioGroupRsBaudRate = ui_->RadioGroupRsBaudRate;
  RadioGroupRsDataBit = ui_->RadioGroupRsDataBit;
  RadioGroupRsParity = ui_->RadioGroupRsParity;
  RadioGroupRsStopBit = ui_->RadioGroupRsStopBit;
  RadioGroupRsHardHs = ui_->RadioGroupRsHardHs;
  RadioGroupRsSoftHs = ui_->RadioGroupRsSoftHs;
  ButtonSet = ui_->ButtonSet;
  ButtonCancel = ui_->ButtonCancel;

  SetFixedFrame(532, 323);

  connect(ButtonSet, &QPushButton::clicked, this, &TFormRs232Setup::ButtonSetClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormRs232Setup::ButtonCancelClick);
}

TFormRs232Setup::~TFormRs232Setup() = default;

std::array<RadioGroup*, 7> TFormRs232Setup::GroupsInFieldOrder() const {
  return {RadioGroupRSCom,    RadioGroupRsBaudRate, RadioGroupRsDataBit, RadioGroupRsParity,
          RadioGroupRsStopBit, RadioGroupRsHardHs,   RadioGroupRsSoftHs};
}

void TFormRs232Setup::SetSetting(SerialSettings& setting) {
  move(100, 100);
  Setting = &setting;
  ShowSetting();
}

void TFormRs232Setup::ShowSetting() {
  if (!Setting) return;
  const auto groups = GroupsInFieldOrder();
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i]->setItemIndex(Setting->*FieldsInGroupOrder[i]);
}

void TFormRs232Setup::GetSetting() {
  if (!Setting) return;
  const auto groups = GroupsInFieldOrder();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // A group without a selection keeps its field, so the record never
    // receives a value outside its items.
    const int index = groups[i]->itemIndex();
    if (index >= 0) Setting->*FieldsInGroupOrder[i] = static_cast<std::uint8_t>(index);
  }
}

void TFormRs232Setup::ButtonSetClick() {
  GetSetting();
  close();
}

void TFormRs232Setup::ButtonCancelClick() { close(); }

void RunSerialSetupWindow(SerialSettings& setting) {
  // No parent: the window belongs to the application and is modal over it.
  auto window = std::make_unique<TFormRs232Setup>();
  FormRs232Setup = window.get();
  FormRs232Setup->SetSetting(setting);
  FormRs232Setup->exec();
  window.reset();
  FormRs232Setup = nullptr;
}
