// scale_test.cpp - the windows' captions at the scale factor this run gets
// (QT_SCALE_FACTOR; CMake runs it at 1, 1.25, 1.5 and 2): every caption is
// drawn at the scaled size and lies whole inside its control.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "engine/U_ciphers.h"
#include "ui/U_main.h"
#include "ui/VSNfonts.h"
#include "ui/VSNstartup.h"

using namespace vestrane;

namespace {

// The bounding box, in device pixels, of the lime pixels of image (the
// captions are lime on black).
QRect Ink(const QImage& image, int fromX = 0) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = fromX; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() > 128 && c.red() < 128 && c.blue() < 128) box |= QRect(x, y, 1, 1);
    }
  return box;
}

// The control drawn alone (without its children) at the screen's scale.
QImage Render(QWidget* w, qreal ratio) {
  QImage image(w->size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);
  w->render(&image, {}, {}, QWidget::DrawWindowBackground);
  return image;
}

// The ink of text drawn in font without any bound, at the given scale.
QRect FreeInk(const QString& text, const QFont& font, qreal ratio) {
  QImage image(QSize(1000, 60) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(kColorLime);
  p.drawText(QPointF(20, 40), text);
  p.end();
  return Ink(image);
}

}  // namespace

class TScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { PrepareApplication(*qApp); }

  void captionsScaleAndFit() {
    std::unique_ptr<TForm1> form = CreateWindows();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Encode and an algorithm: every control enabled, the action button with its caption.
    form->findChild<TRadioGroup*>("rgmethode")->SetItemIndex(0);
    form->findChild<TRadioGroup*>("rgalgo")->SetItemIndex(0);
    const qreal ratio = form->devicePixelRatioF();
    const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    QCOMPARE(ratio, factor.toDouble());
    if (ratio != 1.0) QVERIFY(WindowFontFamily() != QStringLiteral("MS Sans Serif"));

    struct TCaption {
      QWidget* Control;
      QString Text;
      int From;  // device pixels left of this are not caption (a radio item's indicator)
      int Height;  // device pixels of the control's height that hold the caption
    };
    std::vector<TCaption> captions;
    QWidget* info = form->InfoWindow();
    info->show();
    QVERIFY(QTest::qWaitForWindowExposed(info));
    for (QWidget* window : {static_cast<QWidget*>(form.get()), info}) {
      for (QToolButton* b : window->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        captions.push_back({b, b->text(), 0, 0});
      for (QLabel* l : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!l->text().isEmpty()) captions.push_back({l, l->text(), 0, 0});
    }
    for (TRadioGroup* g : form->findChildren<TRadioGroup*>()) {
      if (!g->title().isEmpty()) captions.push_back({g, g->title(), 0, g->fontMetrics().height()});
      for (int i = 0; i < g->ItemCount(); ++i) {
        QRadioButton* b = g->Item(i);
        const int indicator = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b);
        captions.push_back({b, b->text(), int(indicator * ratio), 0});
      }
    }
    // Buttons, the version label, the two group titles and every item; the info window's button and labels.
    QCOMPARE(captions.size(), std::size_t(7 + 1 + 2 + 2 + kAlgorithmCount + 2 + 4));

    for (const TCaption& c : captions) {
      const QString what = c.Control->objectName() + " \"" + c.Text + "\"";
      QImage image = Render(c.Control, ratio);
      if (c.Height > 0) image = image.copy(0, 0, image.width(), int(c.Height * ratio));
      const QRect ink = Ink(image, c.From);
      QVERIFY2(!ink.isEmpty(), qPrintable(what));
      // Drawn at the scaled size: as high as unscaled times the factor.
      const QRect free = FreeInk(c.Text, c.Control->font(), ratio);
      const int unscaled = FreeInk(c.Text, c.Control->font(), 1.0).height();
      QVERIFY2(ink.height() >= free.height() - 1 && ink.height() >= 0.85 * ratio * unscaled,
               qPrintable(what + QString(": %1 pixels high, %2 unscaled").arg(ink.height()).arg(unscaled)));
      // Whole: as wide as without any bound (clipping at the control's edge, or
      // a caption drawn over the indicator, makes it narrower).
      QVERIFY2(std::abs(ink.width() - free.width()) <= 2,
               qPrintable(what + QString(": %1 of %2 pixels wide").arg(ink.width()).arg(free.width())));
      // A radio item's caption also ends inside its group's frame.
      if (auto* group = qobject_cast<TRadioGroup*>(c.Control->parentWidget()))
        QVERIFY2(c.Control->x() + (ink.right() + 1) / ratio <= group->width() - 2,
                 qPrintable(what + QString(": ends at %1 of %2").arg(c.Control->x() + (ink.right() + 1) / ratio)
                                       .arg(group->width())));
    }
  }
};

QTEST_MAIN(TScaleTest)
#include "scale_test.moc"
