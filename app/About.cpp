#include "app/About.h"

#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/JpegPicture.h"
#include "ui_About.h"

TFormAbout* FormAbout = nullptr;

// The logo is compiled into the program as a resource; the resource of a
// static library has to be registered by hand before first use (outside any
// namespace, as Qt's macro requires).
static void RegisterLogoResource() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(logo);
    return true;
  }();
  (void)registered;
}

namespace {
constexpr char ReleaseDate[] = "2027-01-01";

QImage Logo() {
  RegisterLogoResource();
  QFile file(QStringLiteral(":/logo.jpg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return DecodeJpeg(file.readAll());
}

// Yellow text on purple, sized to the text.
void StyleInfoLine(QLabel* label, const QString& text) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, clYellow);
  palette.setColor(QPalette::Window, clPurple);
  label->setPalette(palette);
  label->setAutoFillBackground(true);
  label->setFont(UiFont(QStringLiteral("MS Sans Serif"), 16));
  label->setText(text);
  label->adjustSize();
}
}  // namespace

TFormAbout::TFormAbout(QWidget* owner) : FixedDialog(owner), ui_(std::make_unique<Ui::TFormAbout>()) {
  ui_->setupUi(this);
  Image1 = ui_->Image1;
  Label1 = ui_->Label1;
  Label2 = ui_->Label2;

  SetFixedFrame(267, 237);
  move(336, 211);

  // A logo that does not decode leaves the image empty.
  const QImage logo = Logo();
  if (!logo.isNull()) Image1->setPixmap(QPixmap::fromImage(logo));
  StyleInfoLine(Label1, QStringLiteral("Version " VARNOLT_VERSION));
  StyleInfoLine(Label2, QStringLiteral("Released %1").arg(QLatin1String(ReleaseDate)));
}

TFormAbout::~TFormAbout() = default;

void RunAboutWindow() {
  // No parent: the window belongs to the application and is modal over it.
  auto window = std::make_unique<TFormAbout>();
  FormAbout = window.get();
  FormAbout->exec();
  window.reset();
  FormAbout = nullptr;
}
