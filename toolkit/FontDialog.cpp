/*
 * Embeds Qt's font chooser in a dialog that adds a colour row and its own buttons. The font lives
 * in the chooser and the colour in color_; choice() joins the two when asked, so it can be read
 * after the dialog is accepted.
 */
#include "toolkit/FontDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

FontDialog::FontDialog(const FontChoice& initial, QWidget* parent)
    : QDialog(parent), fonts_(new QFontDialog(initial.font, this)), colorButton_(new QPushButton(this)) {
  setWindowTitle(tr("Font"));
  // The font chooser lives inside this dialog as a plain widget.
  fonts_->setWindowFlags(Qt::Widget);
  // The chooser's own buttons are hidden, as the button box below takes their place.
  fonts_->setOptions(QFontDialog::NoButtons);
  fonts_->setCurrentFont(initial.font);

  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(new QLabel(tr("Colour:"), this));
  colorRow->addWidget(colorButton_);
  colorRow->addStretch();
  connect(colorButton_, &QPushButton::clicked, this, &FontDialog::pickColor);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The chooser is a dialog itself and answers Esc (or Enter) on its own by
  // hiding; its answer is this dialog's.
  connect(fonts_, &QDialog::rejected, this, &QDialog::reject);
  connect(fonts_, &QDialog::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fonts_);
  layout->addLayout(colorRow);
  layout->addWidget(buttons);
  // An invalid colour falls back to black, so the button has a real colour to show.
  setColor(initial.color.isValid() ? initial.color : QColor(Qt::black));
}

FontChoice FontDialog::choice() const { return {fonts_->currentFont(), color_}; }

// Stores the colour and redraws the button together, so the swatch and the name match what
// choice() returns.
void FontDialog::setColor(const QColor& color) {
  color_ = color;
  QPixmap swatch(32, 14);
  swatch.fill(color);
  colorButton_->setIcon(QIcon(swatch));
  colorButton_->setIconSize(swatch.size());
  colorButton_->setText(color.name());
}

void FontDialog::pickColor() {
  const QColor c = QColorDialog::getColor(color_, this);
  // A cancelled colour dialog returns an invalid colour, and the old one stays.
  if (c.isValid()) setColor(c);
}
