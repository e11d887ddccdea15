#include "forms/StatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(true); }

int TStatusBar::AddPanel(int width)
{
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(FPanels.size()));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(width);
    panel->setMaximumWidth(width);
    addWidget(panel, 0);
    FPanels.append(panel);
    return FPanels.size() - 1;
}

QString TStatusBar::PanelText(int index) const
{
    QLabel* panel = FPanels.value(index);
    return panel ? panel->text() : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    if (QLabel* panel = FPanels.value(index))
        panel->setText(text);
}
