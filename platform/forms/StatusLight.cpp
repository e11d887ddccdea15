#include "forms/StatusLight.h"

#include <QPainter>

TStatusLight::TStatusLight(QWidget* parent) : QWidget(parent) { resize(LampSize, LampSize); }

void TStatusLight::SetLit(bool lit)
{
    if (lit == FLit)
        return;
    FLit = lit;
    update();
}

void TStatusLight::SetLitColor(const QColor& color)
{
    FLitColor = color;
    update();
}

void TStatusLight::SetNotLitColor(const QColor& color)
{
    FNotLitColor = color;
    update();
}

void TStatusLight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel less leaves room for the pen: at 17 by 17 the circle is 16 wide from 0.5, so its
    // outline fills 0 to 17.
    const int side = qMin(width(), height()) - 1;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(CurrentColor());
    painter.drawEllipse(lamp);
}
