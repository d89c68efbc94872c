/*
 * Builds the about box: a panel holding the icon and text labels, which a double click on the
 * panel or on the icon switches into a scrolling mode that hides those labels and scrolls a list
 * of lines over a grey gradient. SecretPanel keeps the mode, a 40 ms timer and the scroll offset;
 * step advances the offset and paintEvent draws from it. ShadowLabel paints its text twice for a
 * shadow and highlights while hovered. TAboutForm wires both double clicks to toggle; it offers no
 * title-bar close button, and OK and Esc both accept.
 */
#include "about.h"

#include "forms/icons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);  // 12632256
const QColor kGrey(0x80, 0x80, 0x80);    // 8421504

} // namespace

// ---------------------------------------------------------------------------
// SecretPanel

SecretPanel::SecretPanel(QWidget *parent)
    : QWidget(parent)
    , timer(new QTimer(this))
{
    // One pixel per tick: at 40 ms a 326-pixel cycle takes about 13 seconds.
    timer->setInterval(40);
    connect(timer, &QTimer::timeout, this, &SecretPanel::step);
    setAutoFillBackground(true);
}

void SecretPanel::setLines(const QStringList &lines)
{
    textLines = lines;
    update();
}

void SecretPanel::setActive(bool on)
{
    if (on == active)
        return;
    active = on;
    // Each switch restarts the scroll with the first line at the bottom edge.
    offset = 0;
    // Direct children only: the icon and the labels that TAboutForm places on the panel.
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->setVisible(!active);
    if (active)
        timer->start();
    else
        timer->stop();
    update();
}

void SecretPanel::step()
{
    const int lineHeight = fontMetrics().height();
    const int cycle = height() + lineHeight * int(textLines.size());
    // The cycle lets the whole text pass: e.g. height 150, line height 16 and 11 lines give 150 +
    // 176 = 326, after which the offset wraps to 0; a zero cycle keeps the offset at 0.
    offset = cycle > 0 ? (offset + 1) % cycle : 0;
    update();
}

void SecretPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!active) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // 64 bands from silver to grey.
    const int bands = 64;
    for (int i = 0; i < bands; ++i) {
        // Multiplying before dividing makes the band edges meet exactly and end at height(), so no
        // pixel row is left unpainted.
        const int top = height() * i / bands;
        const int bottom = height() * (i + 1) / bands;
        // Dividing by bands − 1 makes band 0 pure silver and band 63 pure grey: red runs 192 +
        // (128 − 192) × 63 / 63 = 128.
        const QColor color(kSilver.red() + (kGrey.red() - kSilver.red()) * i / (bands - 1),
                           kSilver.green() + (kGrey.green() - kSilver.green()) * i / (bands - 1),
                           kSilver.blue() + (kGrey.blue() - kSilver.blue()) * i / (bands - 1));
        painter.fillRect(QRect(0, top, width(), bottom - top), color);
    }
    const int lineHeight = fontMetrics().height();
    // At offset 0 the first line starts at the bottom edge, so the text rises into view; at the
    // end of a cycle the last line is almost out of sight at the top.
    int y = height() - offset;
    painter.setPen(Qt::black);
    for (const QString &line : std::as_const(textLines)) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void SecretPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // TAboutForm connects this to toggle, so a double click on the panel switches the mode.
    emit doubleClicked();
    event->accept();
}

// ---------------------------------------------------------------------------
// ShadowLabel

ShadowLabel::ShadowLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
}

void ShadowLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = int(alignment()) | Qt::TextWordWrap;
    painter.setPen(palette().color(QPalette::Mid));
    // The shadow is drawn first, two pixels down and right in the Mid colour, then the text is
    // drawn over it.
    painter.drawText(area.translated(2, 2), flags, text());
    painter.setPen(highlighted ? palette().color(QPalette::Highlight)
                               : palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}

void ShadowLabel::enterEvent(QEnterEvent *event)
{
    highlighted = true;
    update();
    QLabel::enterEvent(event);
}

void ShadowLabel::leaveEvent(QEvent *event)
{
    highlighted = false;
    update();
    QLabel::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// TAboutForm

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("Acerca de Nuvra Varezuvazo..."));
    // No close button is requested in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    SecretPanel1 = new SecretPanel(this);
    SecretPanel1->setObjectName(QStringLiteral("SecretPanel1"));
    SecretPanel1->setMinimumSize(320, 150);
    SecretPanel1->setLines({
        QStringLiteral("Nuvra Varezuvazo"),
        QStringLiteral("Gestión de recibos de alquileres"),
        QString(),
        QStringLiteral("Inquilinos, viviendas y proveedores"),
        QStringLiteral("Facturas en cuatro series"),
        QStringLiteral("Recibos, cobros y caja diaria"),
        QStringLiteral("Facturas recibidas y pagos"),
        QStringLiteral("Enlace contable"),
        QStringLiteral("Informes y plantillas"),
        QString(),
        QStringLiteral("Version 1.1"),
    });

    // The labels are children of the panel, so setActive hides and shows them along with it.
    AppIcon = new QLabel(SecretPanel1);
    AppIcon->setObjectName(QStringLiteral("AppIcon"));
    AppIcon->setPixmap(iconoaplicacion().pixmap(48, 48));
    AppIcon->setToolTip(QStringLiteral("Haga doble click aquí para saber mas sobre este producto..."));
    AppIcon->setCursor(Qt::PointingHandCursor);
    AppIcon->installEventFilter(this);

    WebLabel = new ShadowLabel(QStringLiteral("Nuvra Varezuvazo. ") + QLatin1Char('\n')
                                   + QStringLiteral("Gestión de recibos de alquileres."),
                               SecretPanel1);
    WebLabel->setObjectName(QStringLiteral("WebLabel"));
    QFont big = WebLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    WebLabel->setFont(big);

    Label1 = new QLabel(QStringLiteral(" Version 1.1"), SecretPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label7 = new QLabel(QString(), SecretPanel1);
    Label7->setObjectName(QStringLiteral("Label7"));
    // The date shown is the last modification of the running program file, in the locale's short
    // date format.
    const QDateTime modified = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    Label8 = new QLabel(QStringLiteral("Fecha del ejecutable:  ")
                            + QLocale().toString(modified.date(), QLocale::ShortFormat),
                        SecretPanel1);
    Label8->setObjectName(QStringLiteral("Label8"));

    auto *texts = new QVBoxLayout;
    texts->addWidget(WebLabel);
    texts->addSpacing(8);
    texts->addWidget(Label1);
    texts->addWidget(Label7);
    texts->addWidget(Label8);
    texts->addStretch();
    auto *panelLayout = new QHBoxLayout(SecretPanel1);
    panelLayout->addWidget(AppIcon, 0, Qt::AlignTop);
    panelLayout->addSpacing(8);
    panelLayout->addLayout(texts, 1);
    connect(SecretPanel1, &SecretPanel::doubleClicked, SecretPanel1, &SecretPanel::toggle);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SecretPanel1, 1);
    layout->addLayout(buttons);
    // The fixed size is the layout's size hint, enlarged to at least 380 × 240.
    setFixedSize(sizeHint().expandedTo(QSize(380, 240)));
}

QIcon TAboutForm::iconoaplicacion()
{
    return themeIcon(QStringLiteral("user-home"));
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on the icon toggles the panel too; returning true consumes the event, so no
    // other handler acts on it.
    if (watched == AppIcon && event->type() == QEvent::MouseButtonDblClick) {
        SecretPanel1->toggle();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
