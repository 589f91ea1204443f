#include "toolkit/GroupBoxStyle.h"

#include <QApplication>
#include <QCommonStyle>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

class ClassicGroupBoxStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  // The common style's group box geometry and drawing: caption centred on
  // the frame's top line, the frame cut out behind the caption.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control == CC_GroupBox) return QCommonStyle::subControlRect(control, option, sub, widget);
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (control == CC_GroupBox) return QCommonStyle::drawComplexControl(control, option, painter, widget);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_GroupBox_TextLabelVerticalAlignment) return Qt::AlignVCenter;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  // An etched frame: a shadow line with a light line inside it. The
  // platform style's own frame would move itself below the caption again.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_FrameGroupBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (frame && (frame->features & QStyleOptionFrame::Flat)) {
      const QRect r = option->rect;
      qDrawShadeLine(painter, r.left(), r.top(), r.right(), r.top(), option->palette, true, 1, 0);
      return;
    }
    qDrawShadeRect(painter, option->rect, option->palette, /*sunken=*/true, 1, 0);
  }
};

}  // namespace

QStyle* GroupBoxStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    // Over a style of the application's kind (the proxy owns it).
    style = new ClassicGroupBoxStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

void UseClassicGroupBox(QWidget* groupBox) { groupBox->setStyle(GroupBoxStyle()); }
